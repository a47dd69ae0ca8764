#include "comparison/comparison_entry_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/convert.h"
#include "comparison/screens.h"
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

比較値設定::比較値設定() : context_(CurrentContext()) {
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
    Label8 = Named(
        new QLabel(QStringLiteral("比較元（行）と比較先（列）を比較して、比較先の重要度を設定してください"), this),
        "Label8");
    MSFlexGrid1 = Named(new ComparisonGrid(kMaxFactors + 1, kMaxFactors + 1, this), "MSFlexGrid1");
    Combo2 = Named(new QComboBox(this), "Combo2");
    Command1 = Named(new QPushButton(QStringLiteral("評価開始"), this), "Command1");
    Command2 = Named(new QPushButton(QStringLiteral("評価終了"), this), "Command2");
    Command3 = Named(new QPushButton(QStringLiteral("終了"), this), "Command3");
    Combo1->setMinimumWidth(TextColumnsWidth(Combo1, 54));
    for (QLabel* value : {Label2, Label4, Label6}) {
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setMinimumWidth(TextColumnsWidth(value, 18));
    }
    MSFlexGrid1->setMinimumSize(900, 420);
    Combo2->hide();
    Combo2->view()->setMinimumWidth(72);

    auto* heading = new QHBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, Label4, Label5, Label6}) {
        heading->addWidget(w);
    }
    heading->addStretch();
    auto* objective = new QHBoxLayout();
    objective->addWidget(Label7);
    objective->addWidget(Combo1);
    objective->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(heading);
    layout->addLayout(objective);
    layout->addWidget(Label8);
    layout->addWidget(MSFlexGrid1, 1);
    layout->addLayout(buttons);

    Connect(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
    Connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
    Connect(Command3, &QPushButton::clicked, [this] { Command3_Click(); });
    Connect(MSFlexGrid1, &QTableWidget::cellClicked, [this](int, int) { MSFlexGrid1_Click(); });
    Connect(Combo2, &QComboBox::activated, [this](int) { Combo2_Click(); });
    // The value list belongs to one cell: it goes when the grid scrolls or the focus moves on
    // within this window (its own drop-down is a window of its own and keeps it).
    Connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, [this] { HideValueList(); });
    Connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, [this] { HideValueList(); });
    Connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now != Combo2 && now->window() == this) {
            HideValueList();
        }
    });
    // Enter on a cell opens its value list as a click does; on the value list it takes the value
    // shown, and Escape there puts the value list away instead of closing the screen.
    SetKeyAction(MSFlexGrid1, Qt::Key_Return, [this] { MSFlexGrid1_Click(); });
    SetKeyAction(Combo2, Qt::Key_Return, [this] { Combo2_Click(); });
    SetKeyAction(Combo2, Qt::Key_Escape, [this] {
        HideValueList();
        MSFlexGrid1->setFocus();
    });
    SetDefaultButton(Command1);
    SetCancelButton(Command3);
    SetTabOrder({Combo1, MSFlexGrid1, Combo2, Command1, Command2, Command3});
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
        objectives = ReadObjectives(context_.taskNo);
        for (const Factor& factor : objectives) {
            Combo1->addItem(common::FormatNumber(factor.number, QStringLiteral("0000")) + factor.name);
        }
    });
    Combo1->setCurrentIndex(-1);
    adjustSize();
    platform::CenterOnScreen(this);
}

void 比較値設定::HideValueList() {
    Combo2->hide();
}

void 比較値設定::Command1_Click() {
    HideValueList();
    // The setup beneath may have set the shared title to its own meanwhile.
    common::g_msgTitle = kTitle;
    common::RunAction(QStringLiteral("評価開始"), [this] {
        matrixBuilt = false;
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
        const QList<Factor> children = ReadChildren(context_.taskNo, objectives.at(index).number);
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
            MSFlexGrid1->SetTextMatrix(p, p, kIndent + QStringLiteral("－"));
        }
        matrixBuilt = true;
    });
}

void 比較値設定::MSFlexGrid1_Click() {
    const int r = MSFlexGrid1->Row();
    const int c = MSFlexGrid1->Col();
    if (r < 1 || r > kMaxFactors - 1 || c <= r || c > matrixSize) {
        return;
    }
    const QRect cell = MSFlexGrid1->CellRect(r, c);
    const QPoint topLeft = MSFlexGrid1->viewport()->mapTo(this, cell.topLeft());
    Combo2->setGeometry(topLeft.x(), topLeft.y(), cell.width(), qMax(cell.height(), Combo2->sizeHint().height()));
    Combo2->show();
    Combo2->raise();
    Combo2->setCurrentIndex(Combo2->findText(MSFlexGrid1->TextMatrix(r, c)));
    Combo2->setFocus();
}

void 比較値設定::Combo2_Click() {
    const int index = Combo2->currentIndex();
    if (index < 0 || index >= kScaleSize) {
        return;
    }
    const int r = MSFlexGrid1->Row();
    const int c = MSFlexGrid1->Col();
    if (r < 1 || c <= r || c > matrixSize) {
        return;
    }
    MSFlexGrid1->SetTextMatrix(r, c, ScaleText(index));
    MSFlexGrid1->SetTextMatrix(c, r, ScaleText(MirrorIndex(index)));
    values[r - 1][c - 1] = ScaleValue(index);
    HideValueList();
}

void 比較値設定::Command2_Click() {
    HideValueList();
    common::g_msgTitle = kTitle;
    common::RunAction(QStringLiteral("評価終了"), [this] {
        if (!matrixBuilt) {
            common::ShowMessage(QStringLiteral("評価開始されてません、目的要因を選択して評価開始してください。"));
            Combo1->setFocus();
            return;
        }
        if (!AllUpperCellsSet(values, matrixSize)) {
            common::ShowMessage(QStringLiteral("比較値の未設定があります、全てを設定してください"));
            return;
        }
        const std::vector<qint16> factors(positionFactors.begin(), positionFactors.begin() + matrixSize);
        StoreComparisons(context_, currentObjective, factors, values);
    });
}

void 比較値設定::Command3_Click() {
    platform::Screens().Unload(kEntryScreen);
    // The setup beneath comes to the front with its selections as they were.
    if (platform::Screens().IsLoaded(kSetupScreen)) {
        platform::Screens().Show(kSetupScreen);
    }
}

}  // namespace keo::comparison
