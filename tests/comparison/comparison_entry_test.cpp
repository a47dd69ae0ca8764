#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "common/common.h"
#include "common/comparison_scale.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_store.h"
#include "comparison_data.h"
#include "platform/window_placement.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

using common::MirrorIndex;
using common::ScaleText;
using common::ScaleValue;
using comparison::比較値設定;

const QString kRowsOf = QStringLiteral(
    "SELECT 比較元要因番号, 比較対象要因番号, 比較表示順, 比較値, 比較日付 FROM 一対比較 WHERE 課題番号 = ? AND "
    "目的要因番号 = ? AND 比較回数 = ? AND 評価者番号 = ? ORDER BY 比較表示順");

struct StoredRow {
    int row;
    int col;
    int order;
    double value;
    bool operator==(const StoredRow&) const = default;
};

void PrintTo(const StoredRow& r, std::ostream* os) {
    *os << "(" << r.row << "," << r.col << ") #" << r.order << " = " << r.value;
}

class ComparisonEntryTest : public ::keo::test::OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        InsertComparisonData([this](const QString& sql, const QVariantList& params) { Exec(sql, params); });
        LeaveContextInCommon(
            {1, QStringLiteral("新工場立地"), 7, QStringLiteral("佐藤"), QStringLiteral("2026/12/18"), 2});
        entry = dynamic_cast<比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
        ASSERT_NE(entry, nullptr);
    }

    // Builds the matrix of an objective factor through its list item.
    void StartMatrix(qint32 objectiveNo) {
        for (int i = 0; i < entry->objectives.size(); ++i) {
            if (entry->objectives[i].number == objectiveNo) {
                entry->Combo1->setCurrentIndex(i);
            }
        }
        entry->Command1_Click();
    }
    void Click(int row, int col) {
        entry->MSFlexGrid1->SetCurrentCell(row, col);
        entry->MSFlexGrid1_Click();
    }
    void Choose(int row, int col, const QString& text) {
        Click(row, col);
        ASSERT_TRUE(entry->Combo2->isVisibleTo(entry)) << row << "," << col;
        entry->Combo2->setCurrentIndex(entry->Combo2->findText(text));
        entry->Combo2_Click();
    }
    QString Cell(int row, int col) const { return entry->MSFlexGrid1->TextMatrix(row, col); }
    // A fresh matrix of objective 1 with 7 on (1, 2) and 1 on the other pairs, the focus on (1, 2).
    void SevenOnTheFirstPairAndOnesElsewhere() {
        StartMatrix(1);
        for (auto [r, col] : {std::pair{1, 3}, std::pair{1, 4}, std::pair{2, 3}, std::pair{2, 4}, std::pair{3, 4}}) {
            Choose(r, col, QStringLiteral("1"));
        }
        Choose(1, 2, QStringLiteral("7"));
        entry->MSFlexGrid1->SetCurrentCell(1, 2);
        entry->MSFlexGrid1->setFocus();
    }

    std::vector<StoredRow> Stored(qint32 objectiveNo, qint32 evaluatorNo = 7, qint16 round = 2) {
        std::vector<StoredRow> rows;
        db::Rows result = common::Db().QueryRows(kRowsOf, {1, objectiveNo, round, evaluatorNo});
        for (; !result.AtEnd(); result.MoveNext()) {
            rows.push_back({result.Value(0).toInt(), result.Value(1).toInt(), result.Value(2).toInt(),
                            result.Value(3).toDouble()});
        }
        return rows;
    }
    void InsertOldRow(qint32 objectiveNo, int row, int col) {
        Exec(
            QStringLiteral(
                "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, "
                "比較日付, 比較表示順, 比較値) VALUES (1, ?, ?, ?, 7, 2, '2026/11/30', 1, 9)"),
            {objectiveNo, row, col});
    }

    比較値設定* entry = nullptr;
};

KEO_ON_BOTH_ENGINES(ComparisonEntryTest);

TEST_P(ComparisonEntryTest, OpensWithTheContextAndTheObjectiveFactors) {
    EXPECT_EQ(entry->windowTitle(), QStringLiteral("一対比較（比較値設定）"));
    EXPECT_EQ(common::g_msgTitle, QStringLiteral("比較（比較値設定）"));
    EXPECT_EQ(entry->Label2->text(), QStringLiteral("0001新工場立地"));
    EXPECT_EQ(entry->Label4->text(), QStringLiteral("佐藤"));
    EXPECT_EQ(entry->Label6->text(), QStringLiteral("2026/12/18"));
    // The value of a cell is the row over the column, and the instruction says so.
    EXPECT_EQ(entry->Label8->text(),
              QStringLiteral("比較元（行）と比較先（列）を比較して、比較先に対する比較元の重要度を設定してください"));
    ASSERT_EQ(entry->Combo1->count(), 2);
    EXPECT_EQ(entry->Combo1->itemText(0), QStringLiteral("0001新工場立地"));
    EXPECT_EQ(entry->Combo1->itemText(1), QStringLiteral("0101費用"));
    EXPECT_EQ(entry->Combo1->currentIndex(), -1);
    ASSERT_EQ(entry->Combo2->count(), 17);
    EXPECT_EQ(entry->Combo2->itemText(0), QStringLiteral("9"));
    EXPECT_EQ(entry->Combo2->itemText(8), QStringLiteral("1"));
    EXPECT_EQ(entry->Combo2->itemText(16), QStringLiteral("1/9"));
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
    EXPECT_EQ(entry->MSFlexGrid1->verticalHeader()->width(), platform::TwipsToPixels(3000));
    EXPECT_EQ(entry->MSFlexGrid1->columnWidth(0), platform::TwipsToPixels(700));
    EXPECT_EQ(entry->MSFlexGrid1->rowCount() + 1, 21);
    EXPECT_EQ(entry->MSFlexGrid1->columnCount() + 1, 21);
}

TEST_P(ComparisonEntryTest, StartBuildsAnEmptyMatrixOfTheChildren) {
    InsertOldRow(1, 101, 102);
    StartMatrix(1);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(entry->matrixSize, 4);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("   比較元要因／比較先要因"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("   ①"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("   ④"));
    EXPECT_EQ(Cell(0, 5), QString());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("①0101費用"));
    EXPECT_EQ(Cell(3, 0), QStringLiteral("③0103人材"));
    EXPECT_EQ(entry->MSFlexGrid1->verticalHeaderItem(2)->toolTip(), QStringLiteral("③0103人材"));
    EXPECT_EQ(Cell(4, 4), QStringLiteral("   －"));
    EXPECT_EQ(Cell(1, 2), QString()) << "stored comparisons are not loaded";

    // A second start of a smaller matrix leaves nothing of the first.
    Choose(1, 2, QStringLiteral("3"));
    messages.AnswerYes();  // discard the unsaved cell
    StartMatrix(101);
    EXPECT_EQ(entry->matrixSize, 1);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("①0201土地代"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("   －"));
    EXPECT_EQ(Cell(1, 2), QString());
    EXPECT_EQ(Cell(2, 0), QString());
    EXPECT_EQ(Cell(0, 2), QString());
}

TEST_P(ComparisonEntryTest, EveryScaleValueShowsItsReciprocalAndStoresItsSingle) {
    const QString texts[] = {"9",   "8",   "7",   "6",   "5",   "4",   "3",   "2",  "1",
                             "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "1/9"};
    const float expected[] = {9,    8,        7,     6,    5,        4,        3,      2,       1,
                              0.5f, 1.0f / 3, 0.25f, 0.2f, 1.0f / 6, 1.0f / 7, 0.125f, 1.0f / 9};
    StartMatrix(1);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        for (auto [r, c] : {std::pair{1, 3}, std::pair{1, 4}, std::pair{2, 3}, std::pair{2, 4}, std::pair{3, 4}}) {
            Choose(r, c, QStringLiteral("1"));
        }
        Choose(1, 2, texts[i]);
        EXPECT_EQ(Cell(1, 2), texts[i]);
        EXPECT_EQ(Cell(2, 1), texts[16 - i]);
        EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
        entry->Command2_Click();
        const std::vector<StoredRow> rows = Stored(1);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].value, static_cast<double>(expected[i]));
    }
    EXPECT_TRUE(messages.Shown().empty());
    // The single of 1/3, as the evaluation reads it back.
    EXPECT_EQ(static_cast<double>(static_cast<float>(1.0 / 3)), 0.3333333432674408);
}

TEST_P(ComparisonEntryTest, FourChildrenStoreSixRowsRowByRow) {
    InsertOldRow(1, 101, 102);
    InsertOldRow(101, 201, 201);  // another objective factor: untouched
    StartMatrix(1);
    Choose(1, 2, QStringLiteral("3"));
    Choose(1, 3, QStringLiteral("1/5"));
    Choose(1, 4, QStringLiteral("1"));
    Choose(2, 3, QStringLiteral("1/5"));
    Choose(2, 4, QStringLiteral("7"));
    Choose(3, 4, QStringLiteral("2"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("5"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("1"));
    entry->Command2_Click();

    EXPECT_TRUE(messages.Shown().empty());
    const double fifth = static_cast<double>(0.2f);
    const std::vector<StoredRow> expected = {{101, 102, 1, 3},     {101, 103, 2, fifth}, {101, 104, 3, 1},
                                             {102, 103, 4, fifth}, {102, 104, 5, 7},     {103, 104, 6, 2}};
    EXPECT_EQ(Stored(1), expected);
    EXPECT_EQ(Stored(101).size(), 1u);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM 一対比較 WHERE 比較日付 = '2026/12/18'")).toInt(), 6);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("3")) << "the matrix stays on the screen";
}

TEST_P(ComparisonEntryTest, ChoosingAgainReplacesAndStoringTwiceLeavesTheSecondSet) {
    StartMatrix(1);
    for (auto [r, c] :
         {std::pair{1, 2}, std::pair{1, 3}, std::pair{1, 4}, std::pair{2, 3}, std::pair{2, 4}, std::pair{3, 4}}) {
        Choose(r, c, QStringLiteral("4"));
    }
    entry->Command2_Click();
    Click(2, 4);
    EXPECT_EQ(entry->Combo2->currentText(), QStringLiteral("4")) << "the list opens on the cell's value";
    entry->Combo2->setCurrentIndex(entry->Combo2->findText(QStringLiteral("1/8")));
    entry->Combo2_Click();
    EXPECT_EQ(Cell(2, 4), QStringLiteral("1/8"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("8"));
    entry->Command2_Click();

    const std::vector<StoredRow> rows = Stored(1);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4], (StoredRow{102, 104, 5, 0.125}));
    EXPECT_EQ(rows[3].value, 4.0);
}

TEST_P(ComparisonEntryTest, ASingleChildDeletesTheOldRowsAndWritesNone) {
    InsertOldRow(101, 201, 202);
    InsertOldRow(1, 101, 102);
    StartMatrix(101);
    entry->Command2_Click();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_TRUE(Stored(101).empty());
    EXPECT_EQ(Stored(1).size(), 1u);
}

TEST_P(ComparisonEntryTest, AnUnsetCellWritesNothing) {
    InsertOldRow(1, 101, 102);
    StartMatrix(1);
    Choose(1, 2, QStringLiteral("3"));
    Choose(1, 3, QStringLiteral("3"));
    Choose(1, 4, QStringLiteral("3"));
    Choose(2, 3, QStringLiteral("3"));
    Choose(3, 4, QStringLiteral("3"));
    common::g_msgTitle = QStringLiteral("比較（比較者設定）");  // the setup beneath took the title meanwhile
    entry->Command2_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("比較値の未設定があります、全てを設定してください"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("比較（比較値設定）"));
    EXPECT_EQ(Stored(1), (std::vector<StoredRow>{{101, 102, 1, 9}}));
}

TEST_P(ComparisonEntryTest, StoringWithoutAMatrixLeavesTheComparisons) {
    InsertOldRow(101, 201, 202);
    entry->Combo1->setCurrentIndex(1);
    entry->Command2_Click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(Stored(101).size(), 1u);

    // A start that stops for want of an objective factor builds no matrix either.
    StartMatrix(101);
    entry->Combo1->setCurrentIndex(-1);
    messages.Clear();
    entry->Command1_Click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("目的要因が選択されてません、目的要因を選択してください。")});
    EXPECT_EQ(Cell(1, 1), QString());
    messages.Clear();
    entry->Command2_Click();
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(Stored(101).size(), 1u);
}

TEST_P(ComparisonEntryTest, TheValueListOpensOnlyAboveTheDiagonalInsideTheMatrix) {
    StartMatrix(1);
    for (auto [r, c] :
         {std::pair{2, 2}, std::pair{3, 1}, std::pair{1, 5}, std::pair{4, 5}, std::pair{0, 2}, std::pair{4, 4}}) {
        Click(r, c);
        EXPECT_FALSE(entry->Combo2->isVisibleTo(entry)) << r << "," << c;
    }
    Click(2, 3);
    ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
    const QRect cell = entry->MSFlexGrid1->CellRect(2, 3);
    EXPECT_EQ(entry->Combo2->pos(), entry->MSFlexGrid1->viewport()->mapTo(entry, cell.topLeft()));
    EXPECT_EQ(entry->Combo2->width(), cell.width());
    EXPECT_EQ(entry->Combo2->currentIndex(), -1);
}

TEST_P(ComparisonEntryTest, ScrollingTheGridHidesTheValueList) {
    StartMatrix(1);
    for (QScrollBar* bar : {entry->MSFlexGrid1->horizontalScrollBar(), entry->MSFlexGrid1->verticalScrollBar()}) {
        Click(1, 2);
        ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->value() + 1);
        EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
        bar->setValue(0);
    }
}

TEST_P(ComparisonEntryTest, StoresUnderTheContextItWasOpenedWith) {
    StartMatrix(101);
    // The setup's 終了 clears task and evaluator while this screen may still be open.
    common::g_cmpTaskNo = 0;
    common::g_cmpEvaluatorNo = 0;
    InsertOldRow(101, 201, 202);
    entry->Command2_Click();
    EXPECT_TRUE(Stored(101).empty());
    EXPECT_EQ(CountRows(QStringLiteral("一対比較")), 0);
}

TEST_P(ComparisonEntryTest, CloseReturnsToTheSetupBeneath) {
    QWidget* setup = screens.Show(QStringLiteral("比較者設定"));
    entry->Command3_Click();
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
    EXPECT_EQ(screens.Find(QStringLiteral("比較者設定")), setup);
}

TEST_P(ComparisonEntryTest, ClickingAndChoosingWorkAndFocusElsewhereHidesTheList) {
    entry->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    StartMatrix(1);
    // A real click on a cell: the grid takes the focus, then the list opens over the cell.
    const QRect cell = entry->MSFlexGrid1->CellRect(1, 3);
    QTest::mouseClick(entry->MSFlexGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
    EXPECT_EQ(entry->Combo2->pos(), entry->MSFlexGrid1->viewport()->mapTo(entry, cell.topLeft()));
    ASSERT_EQ(QApplication::focusWidget(), entry->Combo2);
    QTest::keyClick(entry->Combo2, Qt::Key_Down);
    EXPECT_EQ(Cell(1, 3), QStringLiteral("9"));
    EXPECT_EQ(Cell(3, 1), QStringLiteral("1/9"));
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));

    Click(1, 2);
    ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
    entry->Combo1->setFocus();
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
}

// The screen has no default button: Enter in the objective list starts nothing, on a cell it
// opens the value list, which takes its value on Enter and goes away on Escape without closing
// the screen; Tab passes the grid.
TEST_P(ComparisonEntryTest, KeysOpenAndChooseValuesWithoutLosingTheMatrix) {
    EXPECT_EQ(entry->DefaultButton(), nullptr);
    entry->Combo1->setCurrentIndex(0);
    PressOn(entry->Combo1, Qt::Key_Return);
    EXPECT_FALSE(entry->matrixBuilt);
    PressOn(entry->Command1, Qt::Key_Return);
    ASSERT_EQ(entry->matrixSize, 4);
    EXPECT_TRUE(entry->matrixBuilt);

    entry->MSFlexGrid1->SetCurrentCell(1, 2);
    PressOn(entry->MSFlexGrid1, Qt::Key_Return);
    ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
    entry->Combo2->setCurrentIndex(entry->Combo2->findText(QStringLiteral("5")));
    PressOn(entry->Combo2, Qt::Key_Return);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("5"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("1/5"));
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));

    entry->MSFlexGrid1->SetCurrentCell(1, 3);
    PressOn(entry->MSFlexGrid1, Qt::Key_Return);
    ASSERT_TRUE(entry->Combo2->isVisibleTo(entry));
    PressOn(entry->Combo2, Qt::Key_Escape);
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("5"));

    // Enter on a cell below the diagonal opens nothing and is not 評価開始.
    entry->MSFlexGrid1->SetCurrentCell(3, 1);
    PressOn(entry->MSFlexGrid1, Qt::Key_Return);
    EXPECT_FALSE(entry->Combo2->isVisibleTo(entry));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("5"));

    // Enter on a filled cell opens its list again; it does not start a new matrix.
    entry->MSFlexGrid1->SetCurrentCell(1, 2);
    PressOn(entry->MSFlexGrid1, Qt::Key_Return);
    EXPECT_TRUE(entry->Combo2->isVisibleTo(entry));
    PressOn(entry->Combo2, Qt::Key_Escape);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("5"));

    // The reasons follow the buttons (Text2 only while a pair is chosen).
    EXPECT_EQ(TabSequence(entry->Combo1, 8), (QStringList{"Combo1", "MSFlexGrid1", "Command4", "Command1", "Command2",
                                                          "Command3", "Text2", "Text3", "Combo1"}));

    messages.AnswerYes();  // discard the unsaved matrix
    PressOn(entry->MSFlexGrid1, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
    EXPECT_EQ(messages.UnusedAnswers(), 0u);
}
// A value typed into a cell is stored as typed, or not at all: from the grid a whole scale text
// that cannot grow is set at once, "1" waits for Enter; in the value list Enter sets the text;
// anything else is refused in the cell with a short message and Escape leaves the cell as it was.
TEST_P(ComparisonEntryTest, ATypedValueIsStoredAsTypedOrRefused) {
    struct Case {
        const char* keys;     // typed on cell (1, 2), which holds 7; ⏎ Enter, ⎋ Escape
        const char* shown;    // the cell afterwards
        bool refused;         // the refusal was shown on the way
        const char* editing;  // the editor's text when the keys are done; nullptr: closed
    };
    const Case cases[] = {
        {"3", "3", false, nullptr},
        {"1/3", "1/3", false, nullptr},
        {"/3", "1/3", false, nullptr},
        {"1⏎", "1", false, nullptr},
        {"１／５", "1/5", false, nullptr},
        {"９", "9", false, nullptr},
        {"1/⎋", "7", false, nullptr},
        {"0", "7", true, ""},
        {"10⏎", "1", true, nullptr},
        {"1/1", "7", true, "1/"},
        {"1/⏎", "7", true, "1/"},
        {"x⎋", "7", true, nullptr},
        // Enter opens the value list: typing there waits for Enter and takes the whole text.
        {"⏎1/5⏎", "1/5", false, nullptr},
        {"⏎１／５⏎", "1/5", false, nullptr},
        {"⏎5⏎", "5", false, nullptr},
        {"⏎1/5⎋", "7", false, nullptr},
        {"⏎1/5", "7", false, "1/5"},
        {"⏎a⏎", "7", true, ""},
        {"⏎1/⏎", "7", true, "1/"},
    };
    entry->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SevenOnTheFirstPairAndOnesElsewhere();
        bool refused = false;
        for (const QChar key : QString::fromUtf8(c.keys)) {
            TypeKeys(entry, QString(key));
            refused = refused || entry->Label12->isVisibleTo(entry);
        }
        EXPECT_EQ(Cell(1, 2), QString::fromUtf8(c.shown));
        EXPECT_EQ(Cell(2, 1), ScaleText(MirrorIndex(entry->Combo2->findText(Cell(1, 2)))));
        EXPECT_EQ(refused, c.refused);
        if (c.refused) {
            EXPECT_EQ(entry->Label12->text(), QStringLiteral("9～1、1/2～1/9 のいずれかを入力してください"));
        }
        EXPECT_EQ(entry->Text1->isVisibleTo(entry), c.editing != nullptr);
        if (c.editing != nullptr) {
            EXPECT_EQ(entry->Text1->text(), QString::fromUtf8(c.editing));
            TypeKeys(entry, QStringLiteral("⎋"));
        }
        const bool changed = Cell(1, 2) != QStringLiteral("7");
        // A value set moves on to the next cell above the diagonal; the focus stays in the grid.
        EXPECT_EQ(entry->MSFlexGrid1->Col(), changed ? 3 : 2);
        EXPECT_EQ(QApplication::focusWidget(), entry->MSFlexGrid1);
        entry->Command2_Click();
        const std::vector<StoredRow> rows = Stored(1);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].value, static_cast<double>(ScaleValue(entry->Combo2->findText(QString::fromUtf8(c.shown)))));
    }
    EXPECT_TRUE(messages.Shown().empty());
}

// A value typed and left with Tab or a click is set as Enter sets it; half a value is not set and
// the status line says so. The value goes where the focus went, and 評価終了 stores it.
TEST_P(ComparisonEntryTest, ATypedValueLeftWithTabOrAClickIsSetAndHalfAValueIsNamed) {
    struct Case {
        const char* keys;  // typed on cell (1, 2), which holds 7; ⇥ Tab, "click" clicks the pair's reason
        bool click;
        const char* shown;   // the cell afterwards
        const char* status;  // the status line afterwards, "" for none
    };
    const Case cases[] = {
        {"1⇥", false, "1", ""},
        {"1", true, "1", ""},
        {"⏎1/5⇥", false, "1/5", ""},
        {"⏎1/5", true, "1/5", ""},
        {"1/⇥", false, "7", "入力途中の「1/」は設定していません。"},
        {"1/", true, "7", "入力途中の「1/」は設定していません。"},
    };
    entry->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SevenOnTheFirstPairAndOnesElsewhere();
        TypeKeys(entry, QString::fromUtf8(c.keys));
        QWidget* expectedFocus = entry->Command4;  // Tab from the cell's editor goes on to 前回の値
        if (c.click) {
            ASSERT_TRUE(entry->Text1->isVisibleTo(entry));
            QTest::mouseClick(entry->reasons->pairEdit, Qt::LeftButton);
            expectedFocus = entry->reasons->pairEdit;
        }
        EXPECT_FALSE(entry->Text1->isVisibleTo(entry));
        EXPECT_EQ(Cell(1, 2), QString::fromUtf8(c.shown));
        EXPECT_EQ(Cell(2, 1), ScaleText(MirrorIndex(entry->Combo2->findText(Cell(1, 2)))));
        EXPECT_EQ(entry->Label11->text(), QString::fromUtf8(c.status));
        // The focus stays where the key or the click sent it.
        EXPECT_EQ(QApplication::focusWidget(), expectedFocus);
        entry->Command2_Click();
        const std::vector<StoredRow> rows = Stored(1);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].value, static_cast<double>(ScaleValue(entry->Combo2->findText(QString::fromUtf8(c.shown)))));
    }
    EXPECT_TRUE(messages.Shown().empty());
}

// A digit typed on the diagonal or below it changes nothing and says where values go; moving on
// takes the note away.
TEST_P(ComparisonEntryTest, ADigitTypedOnOrBelowTheDiagonalIsRefusedWithANote) {
    entry->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    StartMatrix(1);
    Choose(1, 2, QStringLiteral("7"));
    for (auto [r, col] : {std::pair{2, 1}, std::pair{2, 2}, std::pair{4, 1}}) {
        SCOPED_TRACE(testing::Message() << r << "," << col);
        entry->MSFlexGrid1->SetCurrentCell(r, col);
        entry->MSFlexGrid1->setFocus();
        TypeKeys(entry, QStringLiteral("3"));
        EXPECT_TRUE(entry->Label12->isVisibleTo(entry));
        EXPECT_EQ(entry->Label12->text(),
                  QStringLiteral("比較値は対角線より右上の欄に入力してください（左下の欄はその逆数です）"));
        EXPECT_FALSE(entry->Text1->isVisibleTo(entry));
        EXPECT_EQ(entry->MSFlexGrid1->Row(), r);
        EXPECT_EQ(entry->MSFlexGrid1->Col(), col);
        TypeKeys(entry, QStringLiteral("→"));
        EXPECT_FALSE(entry->Label12->isVisibleTo(entry));
    }
    EXPECT_EQ(Cell(1, 2), QStringLiteral("7"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("1/7"));
    EXPECT_EQ(Cell(4, 1), QString());
    EXPECT_TRUE(messages.Shown().empty());
}

// A whole matrix entered with keys alone, from the objective factor list to 評価終了, is stored as
// the same values chosen with the mouse (FourChildrenStoreSixRowsRowByRow).
TEST_P(ComparisonEntryTest, AMatrixEnteredByKeysAloneIsStoredAsByTheMouse) {
    entry->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    entry->Combo1->setFocus();
    // The first objective factor, then Tab past the grid and 前回の値 to 評価開始.
    TypeKeys(entry, QStringLiteral("↓⇥⇥⇥⏎"));
    ASSERT_TRUE(entry->matrixBuilt);
    ASSERT_EQ(entry->matrixSize, 4);
    // 評価開始 leaves the focus in the grid on the first pair, (1, 2); the six values follow:
    // 3, 1/5, 1 (Enter), /5, 7, 2.
    ASSERT_EQ(QApplication::focusWidget(), entry->MSFlexGrid1);
    EXPECT_EQ(entry->MSFlexGrid1->Row(), 1);
    EXPECT_EQ(entry->MSFlexGrid1->Col(), 2);
    TypeKeys(entry, QStringLiteral("31/51⏎/572"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("5"));
    EXPECT_EQ(QApplication::focusWidget(), entry->MSFlexGrid1);
    // Enter in the grid presses no button: it opens the value list of the cell, Escape closes it.
    TypeKeys(entry, QStringLiteral("⏎⎋"));
    EXPECT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
    // Tab leaves the grid for the buttons: 前回の値, 評価開始, 評価終了.
    TypeKeys(entry, QStringLiteral("⇥⇥⇥"));
    ASSERT_EQ(QApplication::focusWidget(), entry->Command2);
    TypeKeys(entry, QStringLiteral("⏎"));

    EXPECT_TRUE(messages.Shown().empty());
    const double fifth = static_cast<double>(0.2f);
    const std::vector<StoredRow> expected = {{101, 102, 1, 3},     {101, 103, 2, fifth}, {101, 104, 3, 1},
                                             {102, 103, 4, fifth}, {102, 104, 5, 7},     {103, 104, 6, 2}};
    EXPECT_EQ(Stored(1), expected);
}

// 保存済みの値 reopens the matrix stored in this round: one judgment changed and stored again
// leaves the other five as they were. Without stored rows the button is off; with children
// changed since, it says so and the matrix stays empty.
TEST_P(ComparisonEntryTest, StoredValuesReopenTheMatrixOfThisRound) {
    const auto objectiveItem = [this](qint32 number) {
        for (int i = 0; i < entry->objectives.size(); ++i) {
            if (entry->objectives[i].number == number) {
                return i;
            }
        }
        return -1;
    };
    entry->Combo1->setCurrentIndex(objectiveItem(1));
    EXPECT_FALSE(entry->Command5->isEnabled()) << "nothing stored yet";
    EXPECT_EQ(entry->Command5->text(), QStringLiteral("保存済みの値"));
    // The same objective factor stored by another evaluator or in another round does not count.
    Exec(
        QStringLiteral("INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, "
                       "比較回数, 比較日付, 比較表示順, 比較値) VALUES (1, 1, 101, 102, 9, 2, '2026/11/30', 1, 5), "
                       "(1, 1, 101, 102, 7, 1, '2026/11/30', 1, 5)"));
    StartMatrix(1);
    const QString values[] = {"3", "1/5", "1", "1/5", "7", "2"};
    int k = 0;
    for (int r = 1; r <= 4; ++r) {
        for (int c = r + 1; c <= 4; ++c) {
            Choose(r, c, values[k++]);
        }
    }
    entry->Command2_Click();
    EXPECT_TRUE(entry->Command5->isEnabled());
    entry->Combo1->setCurrentIndex(objectiveItem(101));
    EXPECT_FALSE(entry->Command5->isEnabled());
    entry->Combo1->setCurrentIndex(objectiveItem(1));

    entry->MSFlexGrid1->SetCurrentCell(3, 4);
    entry->Command5_Click();
    EXPECT_TRUE(messages.Shown().empty()) << "the grid equals what is stored: nothing to discard";
    // The reopened matrix is entered again from its first pair.
    EXPECT_EQ(entry->MSFlexGrid1->Row(), 1);
    EXPECT_EQ(entry->MSFlexGrid1->Col(), 2);
    EXPECT_EQ(Cell(1, 3), QStringLiteral("1/5"));
    EXPECT_EQ(Cell(3, 1), QStringLiteral("5"));
    EXPECT_EQ(Cell(2, 4), QStringLiteral("7"));
    EXPECT_FALSE(entry->unsavedChanges);
    Choose(3, 4, QStringLiteral("1/2"));
    // Until 評価終了 the stored rows are as they were.
    EXPECT_EQ(Stored(1)[5].value, 2.0);
    entry->Command2_Click();
    const double fifth = static_cast<double>(0.2f);
    const std::vector<StoredRow> expected = {{101, 102, 1, 3},     {101, 103, 2, fifth}, {101, 104, 3, 1},
                                             {102, 103, 4, fifth}, {102, 104, 5, 7},     {103, 104, 6, 0.5}};
    EXPECT_EQ(Stored(1), expected);

    // Unsaved cells are asked about first, いいえ by default; いいえ keeps them.
    Choose(1, 2, QStringLiteral("9"));
    messages.AnswerNo();
    entry->Command5_Click();
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("9"));

    // A child taken away since: the stored pairs are not the pairs of the children any more.
    Exec(QStringLiteral("DELETE FROM 要因構成 WHERE 課題番号 = 1 AND 親要因番号 = 1 AND 子要因番号 = 104"));
    messages.AnswerYes();
    messages.Clear();
    entry->Command5_Click();
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("保存していない比較値を破棄しますか ？"),
                                             QStringLiteral("保存済みの比較値は子要因が今と異なるため使えません。")}));
    EXPECT_EQ(entry->matrixSize, 3);
    EXPECT_EQ(Cell(1, 2), QString());
    EXPECT_EQ(Stored(1), expected);
}

}  // namespace
}  // namespace keo::test
