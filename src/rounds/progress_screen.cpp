#include "rounds/progress_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>

#include "common/common.h"
#include "common/convert.h"
#include "common/names.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "platform/window_placement.h"
#include "rounds/carry_forward.h"
#include "rounds/reminder_letters.h"
#include "rounds/round_control.h"

namespace keo::rounds {

namespace {
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    button->setMinimumSize(platform::Screen::TextColumnsWidth(button, 12),
                           platform::Screen::TextLinesHeight(button, 2.2));
    return button;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString CountsText(int done, int missing, int stale) {
    return QStringLiteral("済 %1　未 %2　要再比較 %3").arg(done).arg(missing).arg(stale);
}
}  // namespace

進捗管理::進捗管理()
    : output::OutputFrameScreen({.name = kProgressTitle,
                                 .roundCaption = QStringLiteral("比較回数"),
                                 .hasEvaluator = false,
                                 .actionName = QStringLiteral("Command7"),
                                 .actionCaption = QStringLiteral("督促状")}) {
    Command7 = ActionButton;
    auto* grid = static_cast<QGridLayout*>(layout());
    // The frame's last row (督促状 and 終了) moves below the screen's own controls.
    int row = grid->rowCount() - 1;
    grid->removeWidget(ActionButton);
    grid->removeWidget(Command2);

    auto* stateCaption = new QLabel(QStringLiteral("状態"), this);
    stateCaption->setFont(Label3->font());
    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setFont(Label6->font());
    Label7->setFrameShape(QFrame::Panel);
    Label7->setFrameShadow(QFrame::Sunken);
    Label7->setMinimumWidth(TextColumnsWidth(Label7, 24));
    grid->addWidget(stateCaption, row, 0);
    grid->addWidget(Label7, row++, 1, 1, 2, Qt::AlignLeft);

    MSFlexGrid1 = new QTableWidget(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 10));
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setMinimumSize(TextColumnsWidth(MSFlexGrid1, 90), TextLinesHeight(MSFlexGrid1, 14));
    MSFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->addWidget(MSFlexGrid1, row++, 0, 1, 3);

    Label8 = new QLabel(this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setFont(Label6->font());
    grid->addWidget(Label8, row++, 0, 1, 3);

    Command3 = Button(this, "Command3", QStringLiteral("締切"));
    Command4 = Button(this, "Command4", QStringLiteral("再開"));
    Command5 = Button(this, "Command5", QStringLiteral("次の回へ"));
    Command6 = Button(this, "Command6", QStringLiteral("理由の確認"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    buttons->addStretch();
    buttons->addWidget(Command6);
    grid->addLayout(buttons, row++, 0, 1, 3);
    reviewPanel = new ReasonReviewPanel(this);
    reviewPanel->hide();
    grid->addWidget(reviewPanel, row++, 0, 1, 3);
    grid->addWidget(ActionButton, row, 1);
    grid->addWidget(Command2, row, 2);

    Connect(Combo1, &QComboBox::currentIndexChanged, [this] { ShowProgress(); });
    Connect(Command3, &QPushButton::clicked, [this] { Command3_Click(); });
    Connect(Command4, &QPushButton::clicked, [this] { Command4_Click(); });
    Connect(Command5, &QPushButton::clicked, [this] { Command5_Click(); });
    Connect(Command6, &QPushButton::clicked, [this] { Command6_Click(); });
    Connect(reviewPanel->Command8, &QPushButton::clicked, [this] { Command8_Click(); });
    setTabOrder(Command2, MSFlexGrid1);
    setTabOrder(MSFlexGrid1, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command5);
    setTabOrder(Command5, Command6);
    setTabOrder(Command6, reviewPanel->MSFlexGrid2);
    setTabOrder(reviewPanel->MSFlexGrid2, reviewPanel->Command8);
    adjustSize();
    platform::CenterOnScreen(this);
    ShowProgress();
}

void 進捗管理::ShowProgress() {
    Shown = RoundProgress{};
    MSFlexGrid1->clear();
    MSFlexGrid1->setRowCount(0);
    MSFlexGrid1->setColumnCount(0);
    Label7->clear();
    Label8->clear();
    const common::Validated<qint32> task = common::ValidateTask(Combo1->currentText());
    const common::Validated<qint16> round = common::ValidateRound(Label6->text());
    if (!task || !round) {
        return;
    }
    Shown = ReadRoundProgress(common::Db(), *task, *round);
    const std::optional<QString> since = common::ReadRoundStateDate(common::Db(), *task, *round);
    Label7->setText(common::RoundStateText(Shown.state) + (since ? QStringLiteral("（%1）").arg(*since) : QString()));

    const int objectives = static_cast<int>(Shown.objectives.size());
    MSFlexGrid1->setColumnCount(objectives + 2);
    MSFlexGrid1->setRowCount(static_cast<int>(Shown.evaluators.size()));
    for (int c = 0; c < objectives; ++c) {
        const Objective& objective = Shown.objectives[static_cast<std::size_t>(c)];
        auto* header = new QTableWidgetItem(common::FormatNumber(objective.number, QStringLiteral("0000")) +
                                            QLatin1Char('\n') + objective.name);
        MSFlexGrid1->setHorizontalHeaderItem(c, header);
    }
    MSFlexGrid1->setHorizontalHeaderItem(objectives, new QTableWidgetItem(QStringLiteral("件数")));
    MSFlexGrid1->setHorizontalHeaderItem(objectives + 1, new QTableWidgetItem(QStringLiteral("最終登録日")));
    for (int r = 0; r < static_cast<int>(Shown.evaluators.size()); ++r) {
        const EvaluatorProgress& evaluator = Shown.evaluators[static_cast<std::size_t>(r)];
        MSFlexGrid1->setVerticalHeaderItem(
            r, new QTableWidgetItem(common::FormatNumber(evaluator.evaluator, QStringLiteral("000")) + u' ' +
                                    evaluator.name));
        for (int c = 0; c < objectives; ++c) {
            const ProgressCell& cell = evaluator.cells[static_cast<std::size_t>(c)];
            QTableWidgetItem* item = Cell(CellText(cell));
            QStringList tip;
            if (!cell.lastStored.isEmpty()) {
                tip << QStringLiteral("登録日 %1").arg(cell.lastStored);
            }
            if (cell.carried) {
                tip << QStringLiteral("前回から持ち越した比較値です（まだ見直されていません）");
            }
            item->setToolTip(tip.join(u'\n'));
            if (cell.state != CellState::Done) {
                item->setForeground(cell.state == CellState::Stale ? QColor(0xB0, 0x40, 0x00) : QColor(0xC0, 0, 0));
            }
            MSFlexGrid1->setItem(r, c, item);
        }
        MSFlexGrid1->setItem(r, objectives,
                             Cell(CountsText(evaluator.Count(CellState::Done), evaluator.Count(CellState::Missing),
                                             evaluator.Count(CellState::Stale))));
        MSFlexGrid1->setItem(r, objectives + 1, Cell(evaluator.lastStored));
    }
    MSFlexGrid1->resizeColumnsToContents();
    MSFlexGrid1->resizeRowsToContents();
    // The window grows with the grid up to the screen's width, so that a round is seen whole.
    int width = MSFlexGrid1->verticalHeader()->sizeHint().width() + 2 * MSFlexGrid1->frameWidth() + 4;
    for (int c = 0; c < MSFlexGrid1->columnCount(); ++c) {
        width += MSFlexGrid1->horizontalHeader()->sectionSize(c);
    }
    if (width > MSFlexGrid1->minimumWidth()) {
        MSFlexGrid1->setMinimumWidth(std::min(width, TextColumnsWidth(MSFlexGrid1, 180)));
        adjustSize();
    }
    Label8->setText(
        QStringLiteral("全体　評価者 %1 名　").arg(Shown.evaluators.size()) +
        CountsText(Shown.Count(CellState::Done), Shown.Count(CellState::Missing), Shown.Count(CellState::Stale)));
    const bool open = Shown.state == common::RoundState::Open;
    Command3->setEnabled(open);
    Command4->setEnabled(!open);
    if (reviewPanel->isVisible()) {
        LoadReview();
    }
}

void 進捗管理::LoadReview() {
    reviewPanel->Clear();
    const common::Validated<qint32> task = common::ValidateTask(Combo1->currentText());
    const common::Validated<qint16> round = common::ValidateRound(Label6->text());
    if (task && round) {
        reviewPanel->Load(common::Db(), *task, ReviewedRound(common::Db(), *task, *round));
    }
}

void 進捗管理::Command6_Click() {
    if (reviewPanel->isVisible()) {
        reviewPanel->hide();
        reviewPanel->Clear();
    } else {
        reviewPanel->show();
        LoadReview();
    }
    adjustSize();
}

void 進捗管理::Command8_Click() {
    const QString title = QStringLiteral("理由の確認");
    common::RunAction(title, [&] {
        if (reviewPanel->task == 0 || reviewPanel->round < 1) {
            return;
        }
        const std::vector<common::StoredReason> decided = reviewPanel->Decisions();
        common::StoreReview(common::Db(), reviewPanel->task, reviewPanel->round, decided);
        const auto hidden = std::count_if(decided.begin(), decided.end(), [](const common::StoredReason& reason) {
            return reason.review == common::ReviewState::Hidden;
        });
        LoadReview();
        common::ShowInformation(QStringLiteral(" 第%1回の理由の確認を保存しました（表示 %2 件、非表示 %3 件）")
                                    .arg(reviewPanel->round)
                                    .arg(static_cast<qsizetype>(decided.size()) - hidden)
                                    .arg(hidden),
                                title);
    });
}

void 進捗管理::ChangeState(common::RoundState state, const QString& question, const QString& title) {
    common::RunAction(title, [&] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        if (!common::Confirm(question.arg(selection->round), title)) {
            return;
        }
        SetRoundState(common::Db(), selection->task, selection->round, state,
                      common::FormatDate(platform::AppClock().Today()));
        ShowProgress();
    });
}

void 進捗管理::Command3_Click() {
    ChangeState(common::RoundState::Closed, QStringLiteral("第%1回の受付を締切しますか ？"), QStringLiteral("締切"));
}

void 進捗管理::Command4_Click() {
    ChangeState(common::RoundState::Open, QStringLiteral("第%1回の受付を再開しますか ？"), QStringLiteral("再開"));
}

void 進捗管理::Command5_Click() {
    const QString title = QStringLiteral("次の回へ");
    common::RunAction(title, [&] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        const qint32 task = selection->task;
        const qint16 round = selection->round;
        if (!common::Confirm(QStringLiteral("第%1回を締切して、第%2回を開始しますか ？").arg(round).arg(round + 1),
                             title)) {
            return;
        }
        // The parents that are 合意 and 安定 may keep their comparisons, still open to revision.
        const CarryProposal proposal = ParentsToCarry(common::Db(), task, round);
        std::vector<qint32> carry = proposal.parents;
        if (!carry.empty() &&
            !common::Confirm(QStringLiteral("合意して安定している親要因（%1）の比較値を、第%2回へ持ち越しますか ？")
                                 .arg(ParentNames(common::Db(), carry))
                                 .arg(round + 1),
                             title)) {
            carry.clear();
        }
        const AdvanceOutcome outcome =
            AdvanceRoundCarrying(common::Db(), task, round, common::FormatDate(platform::AppClock().Today()), carry);
        Label6->setText(QString::number(outcome.next));
        ShowProgress();
        QString done = QStringLiteral(" 第%1回を開始しました").arg(outcome.next);
        if (!outcome.carried.empty()) {
            done += QStringLiteral("\n 前回から持ち越した比較値：%1").arg(CarriedText(common::Db(), outcome.carried));
        } else if (!proposal.notAnalysed.isEmpty()) {
            // Nothing could be offered for carrying: the evaluators start the new round empty.
            done += QStringLiteral("\n 合意度を分析できないため、比較値は持ち越していません（%1）")
                        .arg(proposal.notAnalysed);
        }
        common::ShowInformation(done, title);
    });
}

void 進捗管理::Command7_Click() {
    common::RunAction(QStringLiteral("督促状"), [this] {
        const std::optional<common::Selection> selection = ValidateSelection();
        if (!selection) {
            return;
        }
        const RoundProgress progress = ReadRoundProgress(common::Db(), selection->task, selection->round);
        if (progress.Count(CellState::Missing) + progress.Count(CellState::Stale) == 0) {
            common::ShowMessage(QStringLiteral("比較値の未登録の評価者はいません。"));
            return;
        }
        const int letters = PrintReminderLetters(Frame(), progress, common::FactorName(common::Db(), selection->task),
                                                 SelectOutputPrinter(), platform::AppClock().Today());
        common::ShowInformation(Completion(QStringLiteral(" 督促状 %1 通 印刷終了").arg(letters)), common::g_msgTitle);
    });
}

}  // namespace keo::rounds
