#include "output/final_result_screen.h"

#include <QDir>

#include "common/common.h"
#include "output/final_result.h"

namespace keo::output {

namespace {
const QString kTitle = QStringLiteral("最終結果");
}

最終結果::最終結果()
    : OutputFrameScreen({.name = kTitle,
                         .roundCaption = QStringLiteral("評価回数"),
                         .hasEvaluator = false,
                         .hasOutputKind = false,
                         .actionName = QStringLiteral("Command12"),
                         .actionCaption = kTitle}) {
    Command12 = ActionButton;
}

void 最終結果::Command12_Click() {
    NoResults = false;
    common::RunAction(kTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection || !GoOnWithoutMissingResults(selection->task, selection->round)) {
            return;
        }
        const FinalResultOutcome outcome =
            SetCoefficients(common::Db(), selection->task, selection->round, Frame().FileFolder());
        NoResults = outcome.coefficients.empty();
        if (NoResults) {
            common::ShowMessage(kNoResultsMessage, kTitle);
        } else {
            // Where the coefficients went, as the other outputs say where their pages went.
            const QString written = QStringLiteral("\nCSV ファイル：%1（係数 %2 件）")
                                        .arg(QDir::toNativeSeparators(outcome.csvPath))
                                        .arg(outcome.coefficients.size());
            common::ShowInformation(QStringLiteral(" 係数設定終了") + WeightsNote(outcome.unequalWeights) + written,
                                    kTitle);
        }
    });
}

}  // namespace keo::output
