// keo-batch analysis: 分析出力 of the task's current round, to the PDF device of the settings or the
// named printer.

#include "common/common.h"
#include "common/convert.h"
#include "output/analysis_output.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

int RunAnalysis(BatchContext& context, const CommandLine& options) {
    const qint32 task = TaskOption(options);
    const std::optional<QString> printer = PrinterOption(options);

    ProgramDatabase database(context.programFolder, context.database);
    RefuseEvaluatorLogin();
    common::g_msgTitle = output::kAnalysisOutputTitle;
    const qint16 round = CurrentRound(task);
    output::OutputFrame frame = OutputFrameOf(context);
    const QString device = DeviceFor(printer, frame);
    db::Connection& db = common::Db();
    output::AnalysisOutput::RefuseTooManyEvaluators(db, task, round);
    WarnOfMissingResults(db, task, round);
    if (!output::RunAnalysisOutput(db, frame, PrinterFor(context, device, frame), platform::AppClock(), task, round)) {
        PrintWarning(output::kNoResultsMessage);
        return 1;
    }
    PrintLine(QStringLiteral("分析出力: 課題 %1 評価回数 %2、%3 ページ（%4）")
                  .arg(common::FormatNumber(task, QStringLiteral("0000")))
                  .arg(round)
                  .arg(frame.PageNo())
                  .arg(device));
    context.printLog->PrintDestination();
    return 0;
}

}  // namespace keo::tools::batch
