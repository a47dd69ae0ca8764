#include "output/individual_result_screen.h"

#include <QList>

#include "common/common.h"
#include "output/individual_result.h"
#include "platform/services.h"

namespace keo::output {

個人結果::個人結果()
    : OutputFrameScreen({.name = kIndividualResultTitle,
                         .roundCaption = QStringLiteral("評価回数"),
                         .actionName = QStringLiteral("Command9"),
                         .actionCaption = QStringLiteral("個人結果印刷")}) {
    Command9 = ActionButton;
}

void 個人結果::Command9_Click() {
    common::RunAction(kIndividualResultTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection ||
            !GoOnWithResultsOfAnEarlierStructure(selection->task, selection->round, selection->evaluators)) {
            return;
        }
        const QList<qint32> evaluators(selection->evaluators.begin(), selection->evaluators.end());
        if (RunIndividualResults(common::Db(), Frame(), SelectOutputPrinter(), platform::AppClock(), selection->task,
                                 evaluators, selection->round) >= 0) {
            common::ShowMessage(NoResultsMessage(Combo1->currentText(), Label6->text(), Combo2->currentText()));
            return;
        }
        common::g_msgText = QStringLiteral(" 印刷終了");
        common::ShowInformation(Completion(common::g_msgText), kIndividualResultTitle);
    });
}

}  // namespace keo::output
