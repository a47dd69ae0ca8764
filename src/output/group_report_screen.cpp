#include "output/group_report_screen.h"

#include <QList>

#include "common/common.h"
#include "output/group_report.h"
#include "output/individual_result.h"
#include "platform/services.h"

namespace keo::output {

報告作成::報告作成()
    : OutputFrameScreen({.name = kGroupReportTitle,
                         .roundCaption = QStringLiteral("評価回数"),
                         .actionName = QStringLiteral("Command8"),
                         .actionCaption = kGroupReportTitle}) {
    Command8 = ActionButton;
}

void 報告作成::Command8_Click() {
    common::RunAction(kGroupReportTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection ||
            !GoOnWithResultsOfAnEarlierStructure(selection->task, selection->round, selection->evaluators)) {
            return;
        }
        db::Connection& db = common::Db();
        if (!GroupReport::HasOverallResults(db, selection->task, selection->evaluators.front(), selection->round)) {
            common::ShowMessage(NoResultsMessage(Combo1->currentText(), Label6->text(), Combo2->currentText()));
            return;
        }
        const QList<qint32> evaluators(selection->evaluators.begin(), selection->evaluators.end());
        GroupReport report(db, Frame(), SelectOutputPrinter(), platform::AppClock());
        report.BuildReportRows(selection->task, selection->round);
        report.PrintGroupReports(selection->task, evaluators, selection->round);
        common::g_msgText = QStringLiteral(" 印刷終了");
        common::ShowInformation(Completion(common::g_msgText), kGroupReportTitle);
    });
}

}  // namespace keo::output
