#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "common/stopping_thresholds.h"

// Whether a task's Delphi rounds may stop. Consensus alone is no stopping rule: a parent factor is
// done when the group agrees on it (合意: S* reaches the task's threshold) and the answer no longer
// moves between rounds (安定: since the previous round with results S* moved by at most the
// threshold and no normalised group weight of its children by more than its threshold). The task
// may stop (終了してよい) when every parent is both; otherwise it goes on (継続), naming the parents
// still open.
namespace keo::evaluation {

struct ConsensusAnalysis;

struct ParentVerdict {
    qint32 parent = 0;
    QString name;
    std::optional<double> sStar;
    std::optional<double> previousSStar;
    // The largest change of a child's group weight (sum 1) since the previous round; nothing when
    // either round has no group weights or the children differ.
    std::optional<double> weightChange;
    bool agreed = false;  // 合意
    bool stable = false;  // 安定
    int reasons = 0;      // the reasons given in the round for this parent
    bool Done() const { return agreed && stable; }
};

// The verdict on one parent from its S* and its children's group weights (child → weight, sum 1)
// in the round and the previous one (empty maps and nothing when there is none).
ParentVerdict JudgeParent(std::optional<double> sStar, std::optional<double> previousSStar,
                          const std::map<qint32, double>& weights, const std::map<qint32, double>& previousWeights,
                          const common::StoppingThresholds& thresholds);

struct StoppingVerdict {
    qint16 round = 0;
    qint16 previousRound = 0;  // the latest earlier round with results; 0 when there is none
    common::StoppingThresholds thresholds;
    std::vector<ParentVerdict> parents;
    bool MayStop() const;
    // "終了してよい", or "継続（未了：0011経験、0012学歴）".
    QString Text() const;
    // The parents that are 合意 and 安定, which 次の回へ may carry forward.
    std::vector<qint32> DoneParents() const;
};

// The verdict of the analysed round from its parents and their S* history, the task's thresholds,
// the reasons given in the round per parent and the group weights (parent → child → weight, sum 1)
// of this round and of the previous round with results.
StoppingVerdict JudgeStopping(const ConsensusAnalysis& analysis, const common::StoppingThresholds& thresholds,
                              const QHash<qint32, int>& reasons,
                              const std::map<qint32, std::map<qint32, double>>& weights,
                              const std::map<qint32, std::map<qint32, double>>& previousWeights);

// "合意" / "－", "安定" / "－" as the tables show them.
QString AgreedText(const ParentVerdict& verdict);
QString StableText(const ParentVerdict& verdict);

}  // namespace keo::evaluation
