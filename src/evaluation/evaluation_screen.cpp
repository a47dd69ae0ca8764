#include "evaluation/evaluation_screen.h"

#include <algorithm>

#include "common/common.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace keo::evaluation {

評価計算::評価計算()
    // No preview: the letters come out of the calculation, which stores the evaluators' results.
    : OutputFrameScreen({.name = kEvaluationScreen,
                         .roundCaption = QStringLiteral("比較回数"),
                         .actionName = QStringLiteral("Command7"),
                         .actionCaption = QStringLiteral("評価計算"),
                         .hasPreview = false}),
      Command7(ActionButton) {}

void 評価計算::Command7_Click() {
    common::RunAction(kEvaluationScreen, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        const LetterOutput letters{&Frame(), &SelectOutputPrinter(), platform::AppClock().Today()};
        lastRun_ = RunEvaluation(common::Db(), selection->task, selection->round, selection->evaluators, letters,
                                 [this](int done, int total) { return ReportProgress(done, total); });
        PresentOutcome(lastRun_);
    });
}

void 評価計算::PresentOutcome(const EvaluationOutcome& outcome) {
    for (const EvaluatorOutcome& evaluator : outcome.evaluators) {
        if (evaluator.status == EvaluatorStatus::NotRun) {
            continue;  // after a cancel: the message below says how far the run got
        }
        if (evaluator.status == EvaluatorStatus::NoComparisons) {
            common::ShowMessage(NoComparisonsMessage(Combo1->currentText(), Label6->text(), Combo2->currentText()));
        } else if (!evaluator.Done()) {
            common::ShowMessage(NotDoneMessage(evaluator), kEvaluationScreen);
        }
    }
    if (!outcome.letterFailure.isEmpty()) {
        common::ShowMessage(outcome.letterFailure, kEvaluationScreen);
    }
    if (outcome.cancelled) {
        const auto done = std::count_if(outcome.evaluators.begin(), outcome.evaluators.end(),
                                        [](const EvaluatorOutcome& evaluator) { return evaluator.Done(); });
        common::ShowMessage(
            Completion(QStringLiteral("評価計算を中止しました。評価者 %1 / %2 人の評価値を保存しました。")
                           .arg(done)
                           .arg(outcome.evaluators.size())),
            kEvaluationScreen);
        return;
    }
    if (outcome.AllDone()) {
        common::ShowInformation(Completion(QStringLiteral(" 評価値計算終了")), common::g_msgTitle);
    }
}

}  // namespace keo::evaluation
