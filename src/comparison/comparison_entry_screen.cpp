#include "comparison/comparison_entry_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/comparison_scale.h"
#include "common/convert.h"
#include "common/text.h"
#include "comparison/judgment_text.h"
#include "comparison/screens.h"
#include "evaluation/local_weights.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/screen_registry.h"
#include "platform/services.h"
#include "platform/window_placement.h"

namespace keo::comparison {

namespace {
const QString kTitle = QStringLiteral("比較（比較値設定）");
const QString kCircledNumbers = QStringLiteral("①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳");
const QString kIndent = QStringLiteral("   ");
const QString kDone = QStringLiteral(" 済");
// Comparisons 次の回へ copied from the previous round, which the evaluator may still revise.
const QString kCarried = QStringLiteral(" 済（前回から）");
const QString kNotStarted = QStringLiteral("評価開始されてません、目的要因を選択して評価開始してください。");
const QString kRefused = QStringLiteral("9～1、1/2～1/9 のいずれかを入力してください");
const QString kUpperCellsOnly =
    QStringLiteral("比較値は対角線より右上の欄に入力してください（左下の欄はその逆数です）");
const QString kDiscard = QStringLiteral("保存していない比較値を破棄しますか ？");

// The text of a key that may start or continue a typed value: one printable character, without
// Ctrl or Alt.
QString TypedKeyText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return {};
    }
    const QString text = event->text();
    return text.size() == 1 && text.at(0).isPrint() && !common::IsBlank(text.at(0)) ? text : QString();
}
// Cells of a judgment to reconsider, and cells set from one.
const QColor kReconsiderColor(255, 224, 178);
const QColor kReconsideredColor(198, 226, 255);

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QTableWidgetItem* ItemWithText(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
}  // namespace

ComparisonGrid::ComparisonGrid(int rows, int cols, QWidget* parent) : QTableWidget(rows - 1, cols - 1, parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCornerButtonEnabled(false);
    // The arrow keys move between the cells; Tab goes on to the next control of the screen.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    corner_ = new QLabel(this);
    corner_->setObjectName(QStringLiteral("corner"));
    corner_->setAutoFillBackground(true);
    corner_->setBackgroundRole(QPalette::Button);
    ClearCells();
}

void ComparisonGrid::keyPressEvent(QKeyEvent* event) {
    const QString text = TypedKeyText(event);
    if (!text.isEmpty() && typedText && typedText(text)) {
        event->accept();
        return;
    }
    if (!text.isEmpty()) {
        // The grid's search by first letter would only move the current cell by surprise.
        event->ignore();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void ComparisonGrid::SetColumnWidths(int fixedWidth, int cellWidth) {
    verticalHeader()->setFixedWidth(fixedWidth);
    for (int c = 0; c < columnCount(); ++c) {
        setColumnWidth(c, cellWidth);
    }
    const int headerHeight = horizontalHeader()->sizeHint().height();
    horizontalHeader()->setFixedHeight(headerHeight);
    corner_->setGeometry(frameWidth(), frameWidth(), fixedWidth, headerHeight);
    corner_->raise();
}

QString ComparisonGrid::TextMatrix(int row, int col) const {
    if (row == 0 && col == 0) {
        return corner_->text();
    }
    const QTableWidgetItem* item = row == 0   ? horizontalHeaderItem(col - 1)
                                   : col == 0 ? verticalHeaderItem(row - 1)
                                              : this->item(row - 1, col - 1);
    return item == nullptr ? QString() : item->text();
}

void ComparisonGrid::SetTextMatrix(int row, int col, const QString& text) {
    if (row == 0 && col == 0) {
        corner_->setText(text);
    } else if (row == 0) {
        setHorizontalHeaderItem(col - 1, ItemWithText(text));
    } else if (col == 0) {
        // Column 0 keeps its fixed width; a long factor name shows whole in its tool tip.
        QTableWidgetItem* header = ItemWithText(text);
        header->setToolTip(text);
        setVerticalHeaderItem(row - 1, header);
    } else {
        setItem(row - 1, col - 1, ItemWithText(text));
    }
}

void ComparisonGrid::ClearCells() {
    for (int r = 0; r <= rowCount(); ++r) {
        for (int c = 0; c <= columnCount(); ++c) {
            if (r == 0 || c == 0) {
                SetTextMatrix(r, c, QString());
            }
        }
    }
    clearContents();
}

namespace {
// The comparison context that 比較者設定 handed over through the screen registry; none (task 0, which
// the load refuses) when the screen was opened without one.
ComparisonContext ContextFromSetup() {
    const ComparisonContext* handed = std::any_cast<ComparisonContext>(&platform::Screens().Handed());
    return handed != nullptr ? *handed : ComparisonContext{};
}
}  // namespace

比較値設定::比較値設定() : context_(ContextFromSetup()) {
    setWindowTitle(QStringLiteral("一対比較（比較値設定）"));
    SetErrorTitle(kTitle);
    Label1 = Named(new QLabel(QStringLiteral("評価対象課題"), this), "Label1");
    Label2 = Named(new QLabel(this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("評価者"), this), "Label3");
    Label4 = Named(new QLabel(this), "Label4");
    Label5 = Named(new QLabel(QStringLiteral("評価日付"), this), "Label5");
    Label6 = Named(new QLabel(this), "Label6");
    Label7 = Named(new QLabel(QStringLiteral("目的要因"), this), "Label7");
    Combo1 = Named(new QComboBox(this), "Combo1");
    // The stored value is the row over the column; the instruction says so.
    Label8 = Named(new QLabel(QStringLiteral("比較元（行）と比較先（列）を比較して、比較先に対する比較元の重要度を"
                                             "設定してください"),
                              this),
                   "Label8");
    MSFlexGrid1 = Named(new ComparisonGrid(kMaxFactors + 1, kMaxFactors + 1, this), "MSFlexGrid1");
    Combo2 = Named(new QComboBox(this), "Combo2");
    Text1 = Named(new QLineEdit(this), "Text1");
    Label12 = Named(new QLabel(kRefused, this), "Label12");
    Command1 = Named(new QPushButton(QStringLiteral("評価開始"), this), "Command1");
    Command2 = Named(new QPushButton(QStringLiteral("評価終了"), this), "Command2");
    Command3 = Named(new QPushButton(QStringLiteral("終了"), this), "Command3");
    Command4 = Named(new QPushButton(QStringLiteral("前回の値"), this), "Command4");
    Command5 = Named(new QPushButton(QStringLiteral("保存済みの値"), this), "Command5");
    Command5->setToolTip(QStringLiteral("この比較回数で保存した比較値を表示します。変更は評価終了で保存されます。"));
    Label9 = Named(new QLabel(this), "Label9");
    Label10 = Named(new QLabel(this), "Label10");
    Label11 = Named(new QLabel(this), "Label11");
    consistencyPanel = new ConsistencyPanel(this);
    groupFeedback = std::make_unique<GroupFeedbackView>(this);
    reasons = std::make_unique<ReasonsView>(this);
    Label9->setMinimumHeight(TextLinesHeight(Label9, 1.2));
    Combo1->setMinimumWidth(TextColumnsWidth(Combo1, 54));
    for (QLabel* value : {Label2, Label4, Label6}) {
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setMinimumWidth(TextColumnsWidth(value, 18));
    }
    // The grid scrolls: at scale 2 the window is as small as the screen, the panel beside it whole.
    MSFlexGrid1->setMinimumSize(TextColumnsWidth(MSFlexGrid1, 40), TextLinesHeight(MSFlexGrid1, 8));
    Combo2->hide();
    Combo2->view()->setMinimumWidth(72);
    Combo2->installEventFilter(this);
    Combo2->view()->installEventFilter(this);
    Text1->hide();
    Label12->hide();
    Label12->setAutoFillBackground(true);
    Label12->setBackgroundRole(QPalette::ToolTipBase);
    Label12->setForegroundRole(QPalette::ToolTipText);
    Label12->setFrameShape(QFrame::Box);
    Label12->setMargin(2);

    auto* heading = new QHBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, Label4, Label5, Label6}) {
        heading->addWidget(w);
    }
    heading->addStretch();
    auto* objective = new QHBoxLayout();
    objective->addWidget(Label7);
    objective->addWidget(Combo1);
    objective->addSpacing(TextColumnsWidth(Label10, 2));
    objective->addWidget(Label10);
    objective->addStretch();
    auto* matrix = new QHBoxLayout();
    matrix->addWidget(MSFlexGrid1, 1);
    matrix->addWidget(consistencyPanel);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(Label11, 1);
    buttons->addWidget(Command4);
    buttons->addWidget(Command1);
    buttons->addWidget(Command5);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(heading);
    layout->addLayout(objective);
    layout->addWidget(Label8);
    layout->addLayout(matrix, 1);
    layout->addWidget(Label9);
    layout->addWidget(groupFeedback->Line());
    layout->addWidget(reasons->Widget());
    layout->addLayout(buttons);

    Connect(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
    Connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
    Connect(Command3, &QPushButton::clicked, [this] { Command3_Click(); });
    Connect(Command4, &QPushButton::clicked, [this] { Command4_Click(); });
    Connect(Command5, &QPushButton::clicked, [this] { Command5_Click(); });
    Connect(Combo1, &QComboBox::currentIndexChanged, [this] { UpdateStoredButton(); });
    Connect(MSFlexGrid1, &QTableWidget::cellClicked, [this](int, int) { MSFlexGrid1_Click(); });
    Connect(MSFlexGrid1, &QTableWidget::currentCellChanged, [this] {
        if (!Text1->isVisible()) {
            Label12->hide();
        }
        UpdateMeaning();
    });
    Connect(Combo2, &QComboBox::activated, [this](int) { Combo2_Click(); });
    Connect(Text1, &QLineEdit::textEdited, [this](const QString& text) { Text1_Change(text); });
    // A reason typed is part of what 評価終了 stores.
    Connect(reasons->pairEdit, &QLineEdit::textEdited, [this](const QString& text) {
        reasons->PairEdited(text);
        unsavedChanges = matrixBuilt;
    });
    Connect(reasons->wholeEdit, &QLineEdit::textEdited, [this] { unsavedChanges = matrixBuilt; });
    MSFlexGrid1->typedText = [this](const QString& text) {
        const int r = MSFlexGrid1->Row();
        const int c = MSFlexGrid1->Col();
        if (!IsUpperCell(r, c)) {
            // A value typed on or below the diagonal is not taken; the evaluator is told where it goes.
            if (!matrixBuilt || r < 1 || c < 1 || r > matrixSize || c > matrixSize) {
                return false;
            }
            const QRect cell = MSFlexGrid1->CellRect(r, c);
            ShowNoteUnder(kUpperCellsOnly, QRect(MSFlexGrid1->viewport()->mapTo(this, cell.topLeft()), cell.size()));
            return true;
        }
        RunGuarded([&] { StartTyping(text, true); });
        return true;
    };
    for (int i = 0; i < evaluation::kReconsiderCount; ++i) {
        Connect(consistencyPanel->reconsiderButtons[static_cast<std::size_t>(i)], &QPushButton::clicked,
                [this, i] { Reconsider_Click(i); });
    }
    // The value list belongs to one cell: it goes when the grid scrolls or the focus moves on
    // within this window (its own drop-down is a window of its own and keeps it).
    Connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, [this] { HideValueList(); });
    Connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, [this] { HideValueList(); });
    Connect(qApp, &QApplication::focusChanged, [this](QWidget* old, QWidget* now) {
        if (now == nullptr || now->window() != this) {
            return;
        }
        // A value typed and not yet set with Enter is set when Tab or a click moves on, as a
        // spreadsheet does; it is not dropped unseen.
        if (old == Text1 && now != Combo2 && Text1->isVisible()) {
            Text1_Leave();
        }
        if (now == Combo2) {
            HideEditor();
        } else if (now == Text1) {
            Combo2->hide();
        } else {
            HideValueList();
        }
    });
    // Enter on a cell opens its value list as a click does; on the value list it takes the value
    // shown, and Escape there puts the value list away instead of closing the screen.
    SetKeyAction(MSFlexGrid1, Qt::Key_Return, [this] { MSFlexGrid1_Click(); });
    SetKeyAction(Combo2, Qt::Key_Return, [this] { Combo2_Click(); });
    SetKeyAction(Combo2, Qt::Key_Escape, [this] {
        MSFlexGrid1->setFocus();
        HideValueList();
    });
    // A typed value is set by Enter; Escape leaves the cell as it was.
    SetKeyAction(Text1, Qt::Key_Return, [this] { Text1_Commit(); });
    SetKeyAction(Text1, Qt::Key_Escape, [this] {
        typed_.clear();  // nothing is set when the focus leaves the editor
        MSFlexGrid1->setFocus();
        HideEditor();
    });
    // No default button: Enter belongs to the grid and the value list, and 評価開始 would empty the
    // matrix. Escape is 終了, which asks before discarding what is not stored.
    SetCancelButton(Command3);
    // The reasons, which are optional, come after the buttons: the values and 評価終了 keep their keys.
    SetTabOrder({Combo1, MSFlexGrid1, Combo2, Text1, Command4, Command1, Command5, Command2, Command3,
                 reasons->pairEdit, reasons->wholeEdit});
    Form_Load();
}

void 比較値設定::Form_Load() {
    common::g_msgTitle = kTitle;
    MSFlexGrid1->SetColumnWidths(platform::TwipsToPixels(3000), platform::TwipsToPixels(700));
    Label2->setText(common::FormatNumber(context_.taskNo, QStringLiteral("0000")) + context_.taskName);
    Label4->setText(context_.evaluatorName);
    Label6->setText(context_.date);
    for (int i = 0; i < kScaleSize; ++i) {
        Combo2->addItem(ScaleText(i));
    }
    // A failed read leaves the list empty with a message instead of ending the program.
    common::RunAction(kTitle, [this] {
        openAllowed_ = TaskAllowsOpenJudgments(common::Db(), context_.taskNo);
        if (openAllowed_) {
            Combo2->addItem(kOpenChoiceText);
            Combo2->setItemData(
                kOpenChoice,
                QStringLiteral("この比較はわからないため未設定のままにします。重みは他の比較から求めます。"),
                Qt::ToolTipRole);
        }
        objectives = ReadObjectives(common::Db(), context_.taskNo);
        for (const Factor& factor : objectives) {
            Combo1->addItem(common::FormatNumber(factor.number, QStringLiteral("0000")) + factor.name);
        }
        childCounts = ReadChildCounts(common::Db(), context_.taskNo);
        comparedObjectives = ReadComparedObjectives(common::Db(), context_);
        carriedObjectives = ReadCarriedObjectives(common::Db(), context_);
    });
    Combo1->setCurrentIndex(-1);
    if (!carriedObjectives.isEmpty()) {
        Label11->setText(
            QStringLiteral("「済（前回から）」の目的要因は前回の比較値を持ち越しています。見直す場合は"
                           "評価開始して評価終了で保存してください。"));
    }
    UpdateProgress();
    UpdateStoredButton();
    UpdateConsistency();
    // Opened with room for a matrix of twelve, shrunk to the screen where it is smaller.
    const QSize gridMinimum = MSFlexGrid1->minimumSize();
    MSFlexGrid1->setMinimumSize(900, 540);
    adjustSize();
    MSFlexGrid1->setMinimumSize(gridMinimum);
    layout()->invalidate();
    layout()->activate();
    platform::FitToScreen(this);
    platform::CenterOnScreen(this);
}

void 比較値設定::HideValueList() {
    Combo2->hide();
    HideEditor();
}

void 比較値設定::HideEditor() {
    Text1->hide();
    Label12->hide();
}

bool 比較値設定::ConfirmDiscard() {
    return !unsavedChanges || common::Confirm(kDiscard, kTitle, true);
}

void 比較値設定::Command1_Click() {
    BuildMatrix();
}

bool 比較値設定::BuildMatrix() {
    HideValueList();
    // The setup beneath may have set the shared title to its own meanwhile.
    common::g_msgTitle = kTitle;
    if (!ConfirmDiscard()) {
        return false;
    }
    common::RunAction(QStringLiteral("評価開始"), [this] {
        matrixBuilt = false;
        unsavedChanges = false;
        groupFeedback->Clear();
        reasons->Clear();
        reconsideredCells.clear();
        positionNames.clear();
        Label11->clear();
        MSFlexGrid1->ClearCells();
        MSFlexGrid1->SetTextMatrix(0, 0, kIndent + QStringLiteral("比較元要因／比較先要因"));
        for (auto& row : values) {
            row.fill(0.0f);
        }
        const int index = Combo1->currentIndex();
        if (index < 0 || index >= objectives.size()) {
            common::ShowMessage(QStringLiteral("目的要因が選択されてません、目的要因を選択してください。"));
            Combo1->setFocus();
            return;
        }
        const QList<Factor> children = ReadChildren(common::Db(), context_.taskNo, objectives.at(index).number);
        if (children.size() > kMaxFactors) {
            throw Error(QStringLiteral("目的要因の子要因が20を超えています。"));
        }
        currentObjective = objectives.at(index).number;
        matrixSize = static_cast<qint16>(children.size());
        positionFactors.fill(0);
        for (int p = 1; p <= matrixSize; ++p) {
            const Factor& child = children.at(p - 1);
            const QString circled = kCircledNumbers.mid(p - 1, 1);
            MSFlexGrid1->SetTextMatrix(0, p, kIndent + circled);
            MSFlexGrid1->SetTextMatrix(
                p, 0, circled + common::FormatNumber(child.number, QStringLiteral("0000")) + child.name);
            positionFactors[p - 1] = common::ToInt16(child.number);
            positionNames.append(child.name);
            MSFlexGrid1->SetTextMatrix(p, p, kIndent + QStringLiteral("－"));
        }
        matrixBuilt = true;
        const std::vector<qint32> factors(positionFactors.begin(), positionFactors.begin() + matrixSize);
        groupFeedback->Load(common::Db(), context_, currentObjective, factors);
        reasons->Load(common::Db(), context_, currentObjective, factors, positionNames);
        // The first pair is where a value is typed next, with the focus in the grid: the matrix
        // can be entered by keys from here on.
        if (matrixSize >= 2) {
            MSFlexGrid1->SetCurrentCell(1, 2);
            MSFlexGrid1->setFocus();
        }
    });
    UpdateConsistency();
    UpdateMeaning();
    return matrixBuilt;
}

void 比較値設定::PlaceOverCell(QWidget* control) {
    const QRect cell = MSFlexGrid1->CellRect(MSFlexGrid1->Row(), MSFlexGrid1->Col());
    const QPoint topLeft = MSFlexGrid1->viewport()->mapTo(this, cell.topLeft());
    control->setGeometry(topLeft.x(), topLeft.y(), cell.width(), qMax(cell.height(), control->sizeHint().height()));
}

void 比較値設定::MSFlexGrid1_Click() {
    const int r = MSFlexGrid1->Row();
    const int c = MSFlexGrid1->Col();
    if (r < 1 || r > kMaxFactors - 1 || !IsUpperCell(r, c)) {
        return;
    }
    HideEditor();
    PlaceOverCell(Combo2);
    Combo2->show();
    Combo2->raise();
    Combo2->setCurrentIndex(values[r - 1][c - 1] == kOpenCell ? kOpenChoice
                                                              : Combo2->findText(MSFlexGrid1->TextMatrix(r, c)));
    for (int i = 0; i < kScaleSize; ++i) {
        Combo2->setItemData(i, JudgmentSentence(positionNames.value(r - 1), positionNames.value(c - 1), i),
                            Qt::ToolTipRole);
    }
    Combo2->setFocus();
}

void 比較値設定::Combo2_Click() {
    const int index = Combo2->currentIndex();
    if (index < 0 || index >= kScaleSize + (openAllowed_ ? 1 : 0)) {
        return;
    }
    ChooseValue(index);
}

void 比較値設定::ChooseValue(int scaleIndex, bool takeFocus) {
    const int r = MSFlexGrid1->Row();
    const int c = MSFlexGrid1->Col();
    if (!IsUpperCell(r, c)) {
        return;
    }
    // The editor's text is taken now: leaving the editor below sets nothing more.
    typed_.clear();
    // The focus goes to the grid before the list and the editor go, so that it never passes to a
    // button on the way, where the next Enter would press it.
    if (takeFocus) {
        MSFlexGrid1->setFocus();
    }
    HideValueList();
    SetCell(r, c, scaleIndex);
    reconsideredCells.erase({r, c});
    if (c < matrixSize) {
        MSFlexGrid1->SetCurrentCell(r, c + 1);
    } else if (r + 2 <= matrixSize) {
        MSFlexGrid1->SetCurrentCell(r + 1, r + 2);
    }
    UpdateConsistency();
    UpdateMeaning();
}

void 比較値設定::StartTyping(const QString& text, bool setWhenWhole) {
    if (!IsUpperCell(MSFlexGrid1->Row(), MSFlexGrid1->Col())) {
        return;
    }
    setWhenWhole_ = setWhenWhole;
    typed_.clear();
    Text1->clear();
    PlaceOverCell(Text1);
    Text1->show();
    Text1->raise();
    Text1->setFocus();
    Combo2->hide();
    Text1->setText(text);
    Text1_Change(text);
}

void 比較値設定::Text1_Change(const QString& text) {
    QString typed = common::ToHalfWidth(text).trimmed();
    // "/3" on the grid is 1/3.
    if (typed.startsWith(QLatin1Char('/'))) {
        typed.prepend(QLatin1Char('1'));
    }
    // "?" (or "？") leaves the pair open where the task allows it.
    if (openAllowed_ && typed == QStringLiteral("?")) {
        typed_ = typed;
        Text1->setText(typed);
        Label12->hide();
        if (setWhenWhole_) {
            ChooseValue(kOpenChoice);
        }
        return;
    }
    const common::TypedScaleText read = common::ReadScaleText(typed);
    if (read.Refused()) {
        // The key is not taken: the cell keeps what was typed before it.
        Text1->setText(typed_);
        ShowNoteUnder(kRefused, Text1->geometry());
        return;
    }
    typed_ = typed;
    Text1->setText(typed);
    Label12->hide();
    if (setWhenWhole_ && read.index >= 0 && !read.canGrow) {
        ChooseValue(read.index);
    }
}

void 比較値設定::Text1_Commit() {
    if (openAllowed_ && typed_ == QStringLiteral("?")) {
        ChooseValue(kOpenChoice);
        return;
    }
    const common::TypedScaleText read = common::ReadScaleText(typed_);
    if (read.index < 0) {
        Text1_Change(QStringLiteral("x"));  // refused: says so and keeps the text
        return;
    }
    ChooseValue(read.index);
}

void 比較値設定::Text1_Leave() {
    if (openAllowed_ && typed_ == QStringLiteral("?")) {
        ChooseValue(kOpenChoice, false);
        return;
    }
    const common::TypedScaleText read = common::ReadScaleText(typed_);
    if (read.index >= 0) {
        ChooseValue(read.index, false);
        return;
    }
    // Half a value ("1/") cannot be set: the cell keeps its value, and the evaluator is told.
    HideEditor();
    if (!typed_.isEmpty()) {
        Label11->setText(QStringLiteral("入力途中の「%1」は設定していません。").arg(typed_));
    }
}

void 比較値設定::ShowNoteUnder(const QString& text, const QRect& cell) {
    Label12->setText(text);
    Label12->adjustSize();
    Label12->move(cell.x(), cell.bottom() + 1);
    Label12->show();
    Label12->raise();
}

bool 比較値設定::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Combo2 || watched == Combo2->view())) {
        const QString text = TypedKeyText(static_cast<QKeyEvent*>(event));
        if (!text.isEmpty()) {
            // Instead of the list's search by first letter, which would take "1" out of "1/5".
            Combo2->hidePopup();
            RunGuarded([&] { StartTyping(text, false); });
            return true;
        }
    }
    return platform::Screen::eventFilter(watched, event);
}

void 比較値設定::SetCell(int r, int c, int scaleIndex) {
    if (scaleIndex == kOpenChoice) {
        MSFlexGrid1->SetTextMatrix(r, c, kOpenCellText);
        MSFlexGrid1->SetTextMatrix(c, r, kOpenCellText);
        values[r - 1][c - 1] = kOpenCell;
    } else {
        MSFlexGrid1->SetTextMatrix(r, c, ScaleText(scaleIndex));
        MSFlexGrid1->SetTextMatrix(c, r, ScaleText(MirrorIndex(scaleIndex)));
        values[r - 1][c - 1] = ScaleValue(scaleIndex);
    }
    unsavedChanges = true;
    Label11->clear();
    UpdateMeaning();
}

void 比較値設定::Reconsider_Click(int index) {
    HideValueList();
    if (!matrixBuilt || index < 0 || index >= static_cast<int>(report.reconsider.size())) {
        return;
    }
    const evaluation::Reconsideration chosen = report.reconsider[static_cast<std::size_t>(index)];
    const int r = chosen.row + 1;
    const int c = chosen.column + 1;
    // The first value before any suggestion is what the evaluator judged.
    reconsideredCells.try_emplace({r, c}, MSFlexGrid1->TextMatrix(r, c));
    SetCell(r, c, chosen.scaleIndex);
    MSFlexGrid1->SetCurrentCell(r, c);
    UpdateConsistency();
}

void 比較値設定::Command2_Click() {
    HideValueList();
    common::g_msgTitle = kTitle;
    common::RunAction(QStringLiteral("評価終了"), [this] {
        if (!matrixBuilt) {
            common::ShowMessage(kNotStarted);
            Combo1->setFocus();
            return;
        }
        if (!AllUpperCellsSet(values, matrixSize)) {
            common::ShowMessage(openAllowed_
                                    ? QStringLiteral("比較値の未設定があります、全てを設定するか「未設定（わから"
                                                     "ない）」を選んでください")
                                    : QStringLiteral("比較値の未設定があります、全てを設定してください"));
            return;
        }
        const std::vector<qint16> factors(positionFactors.begin(), positionFactors.begin() + matrixSize);
        StoreComparisons(common::Db(), context_, currentObjective, factors, values, reasons->Reasons());
        unsavedChanges = false;
        if (!comparedObjectives.contains(currentObjective)) {
            comparedObjectives.append(currentObjective);
        }
        carriedObjectives = ReadCarriedObjectives(common::Db(), context_);
        UpdateProgress();
        UpdateStoredButton();
        const auto objective = std::find_if(objectives.begin(), objectives.end(),
                                            [this](const Factor& f) { return f.number == currentObjective; });
        Label11->setText(QStringLiteral("「%1%2」の比較値を保存しました。")
                             .arg(common::FormatNumber(currentObjective, QStringLiteral("0000")),
                                  objective == objectives.end() ? QString() : objective->name));
    });
}

void 比較値設定::Command3_Click() {
    HideValueList();
    if (!ConfirmDiscard()) {
        return;
    }
    platform::Screens().Unload(kEntryScreen);
    // The setup beneath comes to the front with its selections as they were.
    if (platform::Screens().IsLoaded(kSetupScreen)) {
        platform::Screens().Show(kSetupScreen);
    }
}

void 比較値設定::Command4_Click() {
    HideValueList();
    common::g_msgTitle = kTitle;
    common::RunAction(QStringLiteral("前回の値"), [this] {
        if (!matrixBuilt) {
            common::ShowMessage(kNotStarted);
            Combo1->setFocus();
            return;
        }
        const std::vector<qint16> factors(positionFactors.begin(), positionFactors.begin() + matrixSize);
        const PreviousComparisons previous = ReadPreviousComparisons(common::Db(), context_, currentObjective, factors);
        if (previous.state == PreviousComparisons::State::None) {
            common::ShowMessage(QStringLiteral("前回までの比較回数に、この目的要因の比較値はありません。"));
            return;
        }
        const QString which = QStringLiteral("比較回数 %1 の比較値").arg(previous.round);
        if (previous.state == PreviousComparisons::State::Usable && unsavedChanges &&
            !common::Confirm(QStringLiteral("入力中の比較値を前回の値で上書きしますか ？"), kTitle, true)) {
            return;
        }
        if (FillFrom(previous, which)) {
            // The reasons given then come back with the values, to keep or rewrite.
            reasons->SetOwn(common::ReadOwnReasons(common::Db(), context_.taskNo, currentObjective, previous.round,
                                                   context_.evaluatorNo));
            Label11->setText(which + QStringLiteral("を表示しました。評価終了で保存されます。"));
        }
    });
    UpdateConsistency();
}

void 比較値設定::Command5_Click() {
    HideValueList();
    common::g_msgTitle = kTitle;
    const int index = Combo1->currentIndex();
    if (index < 0 || index >= objectives.size() || !comparedObjectives.contains(objectives.at(index).number)) {
        return;
    }
    // A matrix of the chosen objective factor first, as 評価開始 builds it (asking before unsaved
    // cells go), then the stored values in it.
    if (!BuildMatrix()) {
        return;
    }
    common::RunAction(QStringLiteral("保存済みの値"), [this] {
        const std::vector<qint16> factors(positionFactors.begin(), positionFactors.begin() + matrixSize);
        const PreviousComparisons stored = ReadStoredComparisons(common::Db(), context_, currentObjective, factors);
        if (stored.state == PreviousComparisons::State::None) {
            common::ShowMessage(QStringLiteral("この比較回数に、この目的要因の保存済みの比較値はありません。"));
            return;
        }
        if (FillFrom(stored, QStringLiteral("保存済みの比較値"))) {
            reasons->SetOwn(common::ReadOwnReasons(common::Db(), context_.taskNo, currentObjective, context_.round,
                                                   context_.evaluatorNo));
            // What the grid shows is what is stored: nothing to lose yet.
            unsavedChanges = false;
            Label11->setText(QStringLiteral("保存済みの比較値を表示しました。変更は評価終了で保存されます。"));
        }
    });
    UpdateConsistency();
}

bool 比較値設定::FillFrom(const PreviousComparisons& read, const QString& which) {
    switch (read.state) {
        case PreviousComparisons::State::None:
            return false;
        case PreviousComparisons::State::ChangedChildren:
            common::ShowMessage(which + QStringLiteral("は子要因が今と異なるため使えません。"));
            return false;
        case PreviousComparisons::State::OffScale:
            common::ShowMessage(which + QStringLiteral("に尺度にない値があるため使えません。"));
            return false;
        case PreviousComparisons::State::Usable:
            break;
    }
    reconsideredCells.clear();
    for (int r = 1; r <= matrixSize; ++r) {
        for (int c = r + 1; c <= matrixSize; ++c) {
            const float value = read.values[r - 1][c - 1];
            if (value != kOpenCell) {
                SetCell(r, c, common::ScaleIndexOf(value));
            } else if (openAllowed_) {
                SetCell(r, c, kOpenChoice);
            } else {
                // A pair left open then, on a task that now wants every judgment: it stays to be set.
                MSFlexGrid1->SetTextMatrix(r, c, QString());
                MSFlexGrid1->SetTextMatrix(c, r, QString());
                values[r - 1][c - 1] = 0.0f;
            }
        }
    }
    return true;
}

void 比較値設定::UpdateStoredButton() {
    const int index = Combo1->currentIndex();
    Command5->setEnabled(index >= 0 && index < objectives.size() &&
                         comparedObjectives.contains(objectives.at(index).number));
}

void 比較値設定::UpdateProgress() {
    int total = 0;
    int done = 0;
    for (int i = 0; i < objectives.size() && i < Combo1->count(); ++i) {
        const Factor& factor = objectives.at(i);
        const bool compared = comparedObjectives.contains(factor.number);
        Combo1->setItemText(i, common::FormatNumber(factor.number, QStringLiteral("0000")) + factor.name +
                                   (carriedObjectives.contains(factor.number) ? kCarried
                                    : compared                                ? kDone
                                                                              : QString()));
        // An objective factor with one child has nothing to compare.
        if (childCounts.value(factor.number) >= 2) {
            ++total;
            done += compared ? 1 : 0;
        }
    }
    Label10->setText(QStringLiteral("比較済みの目的要因：%1 / %2").arg(done).arg(total));
}

void 比較値設定::UpdateMeaning() {
    const int r = MSFlexGrid1->Row();
    const int c = MSFlexGrid1->Col();
    groupFeedback->ShowFor(r, c);
    reasons->ShowFor(r, c);
    if (!matrixBuilt || r < 1 || c < 1 || r > matrixSize || c > matrixSize || r == c) {
        Label9->clear();
        return;
    }
    const int index = Combo2->findText(MSFlexGrid1->TextMatrix(r, c));
    const QString row = positionNames.value(r - 1);
    const QString column = positionNames.value(c - 1);
    const float value = values[std::min(r, c) - 1][std::max(r, c) - 1];
    Label9->setText(
        value == kOpenCell ? QStringLiteral("「%1」と「%2」の比較は未設定（わからない）です").arg(row, column)
        : index < 0 || index >= kScaleSize ? QStringLiteral("「%1」と「%2」の比較値は未設定です").arg(row, column)
                                           : JudgmentSentence(row, column, index));
}

void 比較値設定::UpdateConsistency() {
    report = evaluation::ConsistencyReport{};
    const int n = matrixSize;
    if (!matrixBuilt) {
        consistencyPanel->ShowNoMatrix(
            QStringLiteral("目的要因を選択して評価開始すると、比較値の整合性をここに表示します。"));
    } else if (n < 2) {
        consistencyPanel->ShowNoMatrix(QStringLiteral("子要因が一つのため、比較はありません。"));
    } else {
        int unset = 0;
        evaluation::Judgments judgments{n, {}};
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                unset += values[i][j] == 0.0f ? 1 : 0;
                judgments.upper.push_back(values[i][j] == kOpenCell ? evaluation::LocalWeights::kOpen
                                                                    : static_cast<double>(values[i][j]));
            }
        }
        if (unset > 0) {
            consistencyPanel->ShowRemaining(unset);
        } else {
            const std::vector<qint32> keys(positionFactors.begin(), positionFactors.begin() + n);
            report = evaluation::CheckConsistency(judgments, keys);
            // The change that helps most comes first: by the CI after it, smallest first.
            std::stable_sort(report.reconsider.begin(), report.reconsider.end(),
                             [](const evaluation::Reconsideration& a, const evaluation::Reconsideration& b) {
                                 return a.ciWith < b.ciWith;
                             });
            QStringList children;
            for (int p = 1; p <= n; ++p) {
                children.append(kCircledNumbers.mid(p - 1, 1) + positionNames.value(p - 1));
            }
            consistencyPanel->ShowReport(report, children);
            consistencyPanel->ShowGroupWeights(groupFeedback->MedianWeights());
        }
    }
    MarkCells();
}

void 比較値設定::MarkCells() {
    std::map<std::pair<int, int>, int> toReconsider;
    for (std::size_t i = 0; i < report.reconsider.size(); ++i) {
        toReconsider[{report.reconsider[i].row + 1, report.reconsider[i].column + 1}] = static_cast<int>(i) + 1;
    }
    for (int r = 1; r <= matrixSize; ++r) {
        for (int c = r + 1; c <= matrixSize; ++c) {
            const auto reconsider = toReconsider.find({r, c});
            const auto reconsidered = reconsideredCells.find({r, c});
            QBrush background;
            QString tip;
            if (reconsidered != reconsideredCells.end()) {
                background = kReconsideredColor;
                tip = QStringLiteral("見直し候補から設定しました（元の値 %1）").arg(reconsidered->second);
            }
            if (reconsider != toReconsider.end()) {
                background = kReconsiderColor;
                tip += (tip.isEmpty() ? QString() : QStringLiteral("。")) +
                       QStringLiteral("見直し候補 %1").arg(reconsider->second);
            }
            for (QTableWidgetItem* item : {MSFlexGrid1->item(r - 1, c - 1), MSFlexGrid1->item(c - 1, r - 1)}) {
                if (item != nullptr) {
                    item->setBackground(background);
                    item->setToolTip(tip);
                    QFont font = item->font();
                    font.setBold(reconsidered != reconsideredCells.end());
                    item->setFont(font);
                }
            }
        }
    }
    groupFeedback->Decorate(MSFlexGrid1, matrixSize, values);
}

}  // namespace keo::comparison
