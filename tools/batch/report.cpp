// keo-batch report: 報告作成 of each chosen evaluator that has overall results, as its 報告作成
// button prints it.

#include "common/common.h"
#include "common/convert.h"
#include "output/group_report.h"
#include "output/individual_result.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

int RunReport(BatchContext& context, const CommandLine& options) {
    const OutputOptions taken = TakeOutputOptions(options);
    ProgramDatabase database(context.programFolder, context.database);
    RefuseEvaluatorLogin();
    common::g_msgTitle = output::kGroupReportTitle;
    output::OutputFrame frame = OutputFrameOf(context);
    const OutputRun run = ResolveOutputRun(context, taken, frame);
    QList<qint32> printable;
    int missing = 0;
    for (const EvaluatorEntry& evaluator : run.evaluators) {
        if (output::GroupReport::HasOverallResults(common::Db(), run.task, evaluator.number, run.round)) {
            printable << evaluator.number;
        } else {
            common::ShowMessage(output::NoResultsMessage(run.taskText, common::FormatNumber(run.round, "##0"),
                                                         EvaluatorText(evaluator)));
            ++missing;
        }
    }
    if (!printable.isEmpty()) {
        context.printLog->ExpectRuns(static_cast<std::size_t>(printable.size()));
        output::GroupReport report(common::Db(), frame, *run.printer, platform::AppClock());
        report.BuildReportRows(run.task, run.round);
        report.PrintGroupReports(run.task, printable, run.round);
        for (const EvaluatorEntry& evaluator : run.evaluators) {
            if (printable.contains(evaluator.number)) {
                PrintLine(QStringLiteral("評価者 %1 %2: 報告を %3 に印刷しました")
                              .arg(common::FormatNumber(evaluator.number, QStringLiteral("000")), evaluator.name,
                                   run.deviceName));
            }
        }
        context.printLog->PrintDestination();
    }
    return missing == 0 ? 0 : 1;
}

}  // namespace keo::tools::batch
