#include "output/analysis_output_screen.h"

#include "common/common.h"
#include "output/analysis_output.h"
#include "output/round_results.h"
#include "platform/services.h"

namespace keo::output {

分析出力::分析出力()
    : OutputFrameScreen({.name = kAnalysisOutputTitle,
                         .roundCaption = QStringLiteral("評価回数"),
                         .hasEvaluator = false,
                         .actionName = QStringLiteral("Command11"),
                         .actionCaption = kAnalysisOutputTitle}) {
    Command11 = ActionButton;
}

void 分析出力::Command11_Click() {
    NoResults = false;
    common::RunAction(kAnalysisOutputTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        db::Connection& db = common::Db();
        // Refused before the question about missing evaluators and before anything is read.
        AnalysisOutput::RefuseTooManyEvaluators(db, selection->task, selection->round);
        if (!GoOnWithoutMissingResults(selection->task, selection->round)) {
            return;
        }
        NoResults = !RunAnalysisOutput(db, Frame(), SelectOutputPrinter(), platform::AppClock(), selection->task,
                                       selection->round);
        if (NoResults) {
            common::ShowMessage(kNoResultsMessage, kAnalysisOutputTitle);
        } else {
            common::ShowInformation(Completion(QStringLiteral(" 評価一覧終了")), kAnalysisOutputTitle);
        }
    });
}

}  // namespace keo::output
