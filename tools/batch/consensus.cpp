// keo-batch consensus: 合意度分析 of the task's round (the current one unless --round names another),
// printed on the PDF device of the settings or the named printer, or with --csv written to
// file/<task>_合意度.csv; --simulate adds the figures with every judgment varied within one step of
// the scale.

#include <QDir>

#include "common/common.h"
#include "common/convert.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/consensus_document.h"
#include "evaluation/consensus_judgment_simulation.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

int RunConsensus(BatchContext& context, const CommandLine& options) {
    const qint32 task = TaskOption(options);
    const std::optional<qint16> roundOption = RoundOption(options);
    const std::optional<QString> printer = PrinterOption(options);
    const bool csv = options.Flag(QStringLiteral("--csv"));
    const bool simulate = options.Flag(QStringLiteral("--simulate"));
    evaluation::SubgroupBy by = evaluation::SubgroupBy::None;
    if (const std::optional<QString> byText = options.Value(QStringLiteral("--by"))) {
        const std::optional<evaluation::SubgroupBy> chosen = evaluation::SubgroupByFromText(*byText);
        if (!chosen) {
            throw UsageError(QStringLiteral("--by には 部門 か 役割 を指定してください"));
        }
        by = *chosen;
    }
    if (csv && printer) {
        throw UsageError(QStringLiteral("--printer と --csv は同時に指定できません"));
    }

    ProgramDatabase database(context.programFolder, context.database);
    RefuseEvaluatorLogin();
    common::g_msgTitle = evaluation::kConsensusAnalysisTitle;
    const qint16 round = RoundOrCurrent(roundOption, task);
    output::OutputFrame frame = OutputFrameOf(context);
    const QString device = DeviceFor(printer, frame);
    WarnOfEarlierStructure(common::Db(), task, round);
    evaluation::ConsensusAnalysis analysis = evaluation::AnalyseConsensus(common::Db(), task, round, by);
    if (simulate) {
        evaluation::AddJudgmentSimulation(common::Db(), analysis);
    }
    if (analysis.status != evaluation::ConsensusAnalysis::Status::Done) {
        common::ShowMessage(evaluation::NotAnalysedMessage(analysis.status));
        return 1;
    }
    if (csv) {
        PrintLine(QStringLiteral("CSV: %1").arg(QDir::toNativeSeparators(
            evaluation::WriteConsensusCsv(analysis, platform::AppClock().Today(), frame.FileFolder()))));
        return 0;
    }
    evaluation::PrintConsensusAnalysis(frame, PrinterFor(context, device, frame), analysis,
                                       platform::AppClock().Today());
    PrintLine(QStringLiteral("合意度分析: 課題 %1 評価回数 %2、%3 ページ（%4）")
                  .arg(common::FormatNumber(task, QStringLiteral("0000")))
                  .arg(round)
                  .arg(frame.PageNo())
                  .arg(device));
    context.printLog->PrintDestination();
    return 0;
}

}  // namespace keo::tools::batch
