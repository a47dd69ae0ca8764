// keo-batch individual: 個人結果 of each chosen evaluator, as its 個人結果印刷 button prints it.

#include "common/common.h"
#include "common/convert.h"
#include "output/individual_result.h"
#include "output/output_frame.h"
#include "output/round_results.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

int RunIndividual(BatchContext& context, const CommandLine& options) {
    const OutputOptions taken = TakeOutputOptions(options);
    ProgramDatabase database(context.programFolder, context.database);
    common::g_msgTitle = output::kIndividualResultTitle;
    output::OutputFrame frame = OutputFrameOf(context);
    const OutputRun run = ResolveOutputRun(context, taken, frame);
    int missing = 0;
    context.printLog->ExpectRuns(run.evaluators.size());
    for (const EvaluatorEntry& evaluator : run.evaluators) {
        if (output::RunIndividualResults(common::Db(), frame, *run.printer, platform::AppClock(), run.task,
                                         {evaluator.number}, run.round) >= 0) {
            common::ShowMessage(output::NoResultsMessage(run.taskText, common::FormatNumber(run.round, "##0"),
                                                         EvaluatorText(evaluator)));
            ++missing;
            continue;
        }
        PrintLine(
            QStringLiteral("評価者 %1 %2: 個人結果を %3 に印刷しました")
                .arg(common::FormatNumber(evaluator.number, QStringLiteral("000")), evaluator.name, run.deviceName));
        context.printLog->PrintDestination();
    }
    return missing == 0 ? 0 : 1;
}

}  // namespace keo::tools::batch
