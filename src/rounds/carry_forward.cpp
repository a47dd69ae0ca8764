#include "rounds/carry_forward.h"

#include <QStringList>

#include "common/convert.h"
#include "common/names.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/consensus_document.h"
#include "platform/error.h"

namespace keo::rounds {

CarryProposal ParentsToCarry(db::Connection& db, qint32 task, qint16 round) {
    try {
        const evaluation::ConsensusAnalysis analysis = evaluation::AnalyseConsensus(db, task, round);
        if (analysis.status != evaluation::ConsensusAnalysis::Status::Done) {
            return {{}, evaluation::NotAnalysedMessage(analysis.status)};
        }
        return {analysis.stopping.DoneParents(), QString()};
    } catch (const Error& error) {
        // Results that cannot be analysed offer nothing to carry; the round still advances, and
        // the reason is told.
        return {{}, error.Message()};
    }
}

QString ParentNames(db::Connection& db, const std::vector<qint32>& parents) {
    QStringList names;
    for (const qint32 parent : parents) {
        names << common::FormatNumber(parent, QStringLiteral("0000")) + common::FactorName(db, parent);
    }
    return names.join(QStringLiteral("、"));
}

QString CarriedText(db::Connection& db, const std::vector<CarriedParent>& carried) {
    QStringList names;
    for (const CarriedParent& c : carried) {
        names << QStringLiteral("%1%2（%3 名）")
                     .arg(common::FormatNumber(c.parent, QStringLiteral("0000")), common::FactorName(db, c.parent))
                     .arg(c.evaluators);
    }
    return names.join(QStringLiteral("、"));
}

}  // namespace keo::rounds
