#include "evaluation/consensus_analysis_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <algorithm>

#include "common/common.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/consensus_document.h"
#include "evaluation/consensus_judgment_simulation.h"
#include "evaluation/sensitivity_view.h"
#include "output/final_result.h"
#include "platform/clock.h"
#include "platform/screen_registry.h"
#include "platform/services.h"

namespace keo::evaluation {

合意度分析::合意度分析()
    : output::OutputFrameScreen({.name = kConsensusAnalysisTitle,
                                 .roundCaption = QStringLiteral("評価回数"),
                                 .hasEvaluator = false,
                                 .actionName = QStringLiteral("Command13"),
                                 .actionCaption = kConsensusAnalysisTitle}) {
    Command13 = ActionButton;
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setFont(Label6->font());
    Combo3->setMinimumWidth(Label6->minimumWidth());
    // Combo3 takes the label's cell, with the grouping (Combo4) beside it on the same line; the
    // label stays as the frame's record of the chosen round.
    auto* grid = static_cast<QGridLayout*>(layout());
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(Label6), &row, &column, &rowSpan, &columnSpan);
    Label6->hide();
    auto* groupLabel = new QLabel(QStringLiteral("グループ"), this);
    groupLabel->setObjectName(QStringLiteral("Label10"));
    groupLabel->setFont(Label6->font());
    Combo4 = new QComboBox(this);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    Combo4->setFont(Label6->font());
    Combo4->addItems({QStringLiteral("なし"), QStringLiteral("所属部門"), QStringLiteral("役割")});
    auto* line = new QHBoxLayout();
    line->addWidget(Combo3);
    line->addSpacing(TextColumnsWidth(this, 2));
    line->addWidget(groupLabel);
    line->addWidget(Combo4);
    line->addSpacing(TextColumnsWidth(this, 2));
    Check1 = new QCheckBox(QStringLiteral("判断の揺らぎ"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(Label6->font());
    Check1->setToolTip(QStringLiteral("各判断を尺度の 1 段階以内で揺らしたときの区間と 1 位の確率も出力します"));
    line->addWidget(Check1);
    line->addStretch(1);
    Command14 = new QPushButton(QStringLiteral("感度分析"), this);
    Command14->setObjectName(QStringLiteral("Command14"));
    Command14->setFont(Label6->font());
    line->addWidget(Command14);
    grid->addLayout(line, row, column, 1, grid->columnCount() - column);
    setTabOrder(Combo1, Combo3);
    setTabOrder(Combo3, Combo4);
    setTabOrder(Combo4, Check1);
    setTabOrder(Check1, Command14);
    setTabOrder(Command14, Command17);

    // Connected after the frame's own handler, which has read the task's current round by then.
    Connect(Combo1, &QComboBox::currentIndexChanged, [this](int index) {
        if (index >= 0) {
            FillRounds();
        }
    });
    Connect(Combo3, &QComboBox::currentIndexChanged, [this] { Label6->setText(Combo3->currentText()); });
    Connect(Command14, &QPushButton::clicked, [this] { Command14_Click(); });
}

void 合意度分析::FillRounds() {
    // The label is emptied until the list is whole, so that a failed read leaves no round for the
    // action to use.
    const QString current = Label6->text();
    Label6->clear();
    {
        const QSignalBlocker blocker(Combo3);
        Combo3->clear();
        const std::optional<qint32> task = ChosenTask();
        if (current.isEmpty() || !task) {
            return;  // the task could not be read: the frame has said why
        }
        std::vector<qint16> rounds = RoundsWithResults(common::Db(), *task);
        // The current round is offered even before it has results, so that the screen starts on it
        // and its action says that there are none yet.
        const qint16 currentRound = static_cast<qint16>(current.toInt());
        if (std::find(rounds.begin(), rounds.end(), currentRound) == rounds.end()) {
            rounds.insert(std::upper_bound(rounds.begin(), rounds.end(), currentRound), currentRound);
        }
        for (qint16 round : rounds) {
            Combo3->addItem(QString::number(round));
        }
        Combo3->setCurrentIndex(Combo3->findText(current));
    }
    Label6->setText(Combo3->currentText());
}

void 合意度分析::Command14_Click() {
    // The selection goes to Common, where 感度分析 starts from it.
    if (!ValidateSelection()) {
        return;
    }
    if (platform::Screens().Show(kSensitivityTitle) != nullptr) {
        platform::Screens().Unload(kConsensusAnalysisTitle);
    }
}

void 合意度分析::Command13_Click() {
    NoResults = false;
    common::RunAction(kConsensusAnalysisTitle, [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection || !GoOnWithResultsOfAnEarlierStructure(selection->task, selection->round)) {
            return;
        }
        const SubgroupBy by = Combo4->currentIndex() == 1   ? SubgroupBy::Department
                              : Combo4->currentIndex() == 2 ? SubgroupBy::Role
                                                            : SubgroupBy::None;
        ConsensusAnalysis analysis = AnalyseConsensus(common::Db(), selection->task, selection->round, by);
        if (Check1->isChecked()) {
            AddJudgmentSimulation(common::Db(), analysis);
        }
        if (analysis.status != ConsensusAnalysis::Status::Done) {
            NoResults = true;
            common::ShowMessage(NotAnalysedMessage(analysis.status));
            return;
        }
        PrintConsensusAnalysis(Frame(), SelectOutputPrinter(), analysis, platform::AppClock().Today());
        common::ShowInformation(Completion(QStringLiteral(" 合意度分析終了")), common::g_msgTitle);
    });
}

}  // namespace keo::evaluation
