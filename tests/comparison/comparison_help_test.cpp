// 比較値設定's help while judging: the consistency panel, the judgments to reconsider, the meaning
// of a cell, the marks of stored objective factors, 前回の値 and the questions before unsaved
// values are discarded.

#include <QLayout>
#include <QTest>
#include <map>

#include "common/common.h"
#include "common/convert.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_store.h"
#include "comparison_data.h"
#include "evaluation/local_weights.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

using comparison::比較値設定;

class ComparisonHelpTest : public KeoTest {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        InsertComparisonData([this](const QString& sql, const QVariantList& params) { Exec(sql, params); });
        // 人材 (103) above three children, 交通 (102) above six.
        const QString factor =
            QStringLiteral("INSERT INTO 要因 (要因番号, 要因区分, 要因名, 要因内容) VALUES (?, 2, ?, '')");
        const QString link = QStringLiteral(
            "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (1, ?, ?, ?, '0')");
        const char* people[] = {"経験", "学歴", "資格"};
        for (int i = 0; i < 3; ++i) {
            Exec(factor, {301 + i, QString::fromUtf8(people[i])});
            Exec(link, {103, 301 + i, i + 1});
        }
        const char* traffic[] = {"鉄道", "道路", "港湾", "空港", "バス", "物流"};
        for (int i = 0; i < 6; ++i) {
            Exec(factor, {311 + i, QString::fromUtf8(traffic[i])});
            Exec(link, {102, 311 + i, i + 1});
        }
        LeaveContextInCommon(
            {1, QStringLiteral("新工場立地"), 7, QStringLiteral("佐藤"), QStringLiteral("2026/12/18"), 2});
    }
    void Open() {
        entry = dynamic_cast<比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
        ASSERT_NE(entry, nullptr);
    }

    int ItemOf(qint32 objectiveNo) const {
        for (int i = 0; i < entry->objectives.size(); ++i) {
            if (entry->objectives[i].number == objectiveNo) {
                return i;
            }
        }
        ADD_FAILURE() << "no objective " << objectiveNo;
        return -1;
    }
    void StartMatrix(qint32 objectiveNo) {
        entry->Combo1->setCurrentIndex(ItemOf(objectiveNo));
        entry->Command1_Click();
    }
    void Choose(int row, int col, const QString& text) {
        entry->MSFlexGrid1->SetCurrentCell(row, col);
        entry->MSFlexGrid1_Click();
        ASSERT_TRUE(entry->Combo2->isVisibleTo(entry)) << row << "," << col;
        entry->Combo2->setCurrentIndex(entry->Combo2->findText(text));
        entry->Combo2_Click();
    }
    // The upper triangle row by row.
    void ChooseAll(const QStringList& texts) {
        int p = 0;
        for (int r = 1; r <= entry->matrixSize; ++r) {
            for (int c = r + 1; c <= entry->matrixSize; ++c) {
                Choose(r, c, texts.at(p++));
            }
        }
        ASSERT_EQ(p, texts.size());
    }
    QString Cell(int row, int col) const { return entry->MSFlexGrid1->TextMatrix(row, col); }
    QTableWidgetItem* Item(int row, int col) const { return entry->MSFlexGrid1->item(row - 1, col - 1); }

    void InsertRow(qint32 objectiveNo, qint32 evaluatorNo, qint16 round, int order, qint32 row, qint32 col,
                   double value) {
        Exec(
            QStringLiteral(
                "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, "
                "比較日付, 比較表示順, 比較値) VALUES (1, ?, ?, ?, ?, ?, '2026/11/30', ?, ?)"),
            {objectiveNo, row, col, evaluatorNo, round, order, QVariant::fromValue(static_cast<float>(value))});
    }
    // 比較値 of the stored rows of 交通 (102) or another objective, in display order.
    QList<double> StoredValues(qint32 objectiveNo) {
        QList<double> result;
        db::Rows rows = common::Db().QueryRows(
            QStringLiteral("SELECT 比較値 FROM 一対比較 WHERE 課題番号 = 1 AND 目的要因番号 = ? AND 比較回数 = 2 AND "
                           "評価者番号 = 7 ORDER BY 比較表示順"),
            {objectiveNo});
        for (; !rows.AtEnd(); rows.MoveNext()) {
            result.append(rows.Value(0).toDouble());
        }
        return result;
    }

    比較値設定* entry = nullptr;
};

// The judgments of weights 8, 4, 4, 2, 2, 1 for the six children of 交通, with 鉄道 over 空港
// entered the wrong way round (1/4 instead of 4).
const QStringList kTrafficOneWrong = {"2", "2", "1/4", "4", "8", "1", "2", "2", "4", "2", "2", "4", "1", "2", "2"};

TEST_F(ComparisonHelpTest, ThePanelCountsTheCellsThatRemainUntilTheMatrixIsComplete) {
    Open();
    EXPECT_FALSE(entry->consistencyPanel->lambdaValue->isVisibleTo(entry));
    StartMatrix(1);
    EXPECT_EQ(entry->consistencyPanel->remaining->text(), QStringLiteral("未設定の比較値：あと 6 個"));
    Choose(1, 2, QStringLiteral("3"));
    Choose(1, 2, QStringLiteral("5"));  // the same cell again
    Choose(2, 4, QStringLiteral("1/2"));
    EXPECT_EQ(entry->consistencyPanel->remaining->text(), QStringLiteral("未設定の比較値：あと 4 個"));
    EXPECT_FALSE(entry->consistencyPanel->lambdaValue->isVisibleTo(entry));
    EXPECT_EQ(entry->report.order, 0);
    Choose(1, 3, QStringLiteral("1"));
    Choose(1, 4, QStringLiteral("1"));
    Choose(2, 3, QStringLiteral("1"));
    Choose(3, 4, QStringLiteral("1"));
    EXPECT_FALSE(entry->consistencyPanel->remaining->isVisibleTo(entry));
    EXPECT_TRUE(entry->consistencyPanel->lambdaValue->isVisibleTo(entry));
    EXPECT_EQ(entry->report.order, 4);

    // One child: nothing to compare, nothing to check.
    messages.AnswerYes();
    StartMatrix(101);
    EXPECT_EQ(entry->consistencyPanel->remaining->text(), QStringLiteral("子要因が一つのため、比較はありません。"));
    EXPECT_FALSE(entry->consistencyPanel->lambdaValue->isVisibleTo(entry));
}

TEST_F(ComparisonHelpTest, TheConsistentThreeByThreeNeedsNoReconsideration) {
    Open();
    StartMatrix(103);
    ChooseAll({"2", "4", "2"});
    const comparison::ConsistencyPanel* panel = entry->consistencyPanel;
    EXPECT_EQ(panel->lambdaValue->text(), QStringLiteral("3.0000"));
    EXPECT_EQ(panel->ciValue->text(), QStringLiteral("0.0000"));
    EXPECT_EQ(panel->verdictValue->text(), QStringLiteral("通知されません"));
    EXPECT_EQ(panel->ratioValue->text(), QStringLiteral("0.0000"));
    EXPECT_EQ(panel->reconsiderHeading->text(), QStringLiteral("見直し候補：なし"));
    for (QPushButton* button : panel->reconsiderButtons) {
        EXPECT_FALSE(button->isVisibleTo(entry));
    }
    // The bars: weights 1, 0.5 and 0.25 of the largest, the fourth row hidden.
    EXPECT_EQ(panel->weightNames[0]->text(), QStringLiteral("①経験"));
    EXPECT_EQ(panel->weightValues[1]->text(), QStringLiteral("0.500"));
    EXPECT_EQ(panel->weightBars[0]->width(), panel->BarLength());
    EXPECT_EQ(panel->weightBars[2]->width(), qRound(panel->BarLength() * 0.25));
    EXPECT_FALSE(panel->weightBars[3]->isVisibleTo(entry));
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            if (r != c) {
                EXPECT_EQ(Item(r, c)->background(), QBrush()) << r << "," << c;
            }
        }
    }
}

// The wrong judgment is ranked first, its cells and those of the next are marked; choosing it
// puts its fitting value into the cell and the mirror, marks the cell with what it held, and
// the matrix is then within the limits; 評価終了 stores the new value.
TEST_F(ComparisonHelpTest, ChoosingAJudgmentToReconsiderSetsItsValue) {
    Open();
    StartMatrix(102);
    ChooseAll(kTrafficOneWrong);
    const comparison::ConsistencyPanel* panel = entry->consistencyPanel;
    ASSERT_GE(entry->report.reconsider.size(), 2u);
    const evaluation::Reconsideration first = entry->report.reconsider[0];
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.column, 3);
    EXPECT_TRUE(entry->report.listed);
    EXPECT_TRUE(panel->verdictValue->text().startsWith(QStringLiteral("不整合として通知されます")));
    EXPECT_TRUE(panel->reconsiderButtons[0]->isVisibleTo(entry));
    EXPECT_TRUE(panel->reconsiderButtons[0]->text().startsWith(QStringLiteral("①鉄道 と ④空港：1/4 → ")))
        << panel->reconsiderButtons[0]->text().toStdString();
    const QString fitting = common::ScaleText(first.scaleIndex);
    EXPECT_NE(fitting, QStringLiteral("1/4"));
    const QBrush marked = Item(1, 4)->background();
    EXPECT_NE(marked, QBrush());
    EXPECT_EQ(Item(4, 1)->background(), marked);
    const evaluation::Reconsideration second = entry->report.reconsider[1];
    EXPECT_EQ(Item(second.row + 1, second.column + 1)->background(), marked);
    EXPECT_EQ(Item(2, 3)->background(), QBrush()) << "a judgment that fits";

    QTest::mouseClick(panel->reconsiderButtons[0], Qt::LeftButton);
    EXPECT_EQ(Cell(1, 4), fitting);
    EXPECT_EQ(Cell(4, 1), common::ScaleText(common::MirrorIndex(first.scaleIndex)));
    EXPECT_TRUE(Item(1, 4)->font().bold());
    EXPECT_TRUE(Item(1, 4)->toolTip().startsWith(QStringLiteral("見直し候補から設定しました（元の値 1/4）")))
        << Item(1, 4)->toolTip().toStdString();
    EXPECT_FALSE(entry->report.listed);
    EXPECT_NE(panel->verdictValue->text(), QString()) << "the panel follows the change";
    EXPECT_EQ(panel->verdictValue->text(), QStringLiteral("通知されません"));
    ASSERT_TRUE(entry->report.standardRatio.has_value());
    EXPECT_LE(*entry->report.standardRatio, 0.10);
    EXPECT_TRUE(StoredValues(102).isEmpty()) << "nothing is stored before 評価終了";

    entry->Command2_Click();
    const QList<double> stored = StoredValues(102);
    ASSERT_EQ(stored.size(), 15);
    EXPECT_EQ(stored[2], static_cast<double>(common::ScaleValue(first.scaleIndex)));
    EXPECT_TRUE(messages.Shown().empty());

    // Setting the cell by hand takes the mark away.
    Choose(1, 4, QStringLiteral("4"));
    EXPECT_FALSE(Item(1, 4)->font().bold());
    EXPECT_EQ(Item(1, 4)->toolTip(), QString());
}

// What the panel shows is what 評価計算 computes from the stored comparisons.
TEST_F(ComparisonHelpTest, ThePanelAgreesWithComputeLocalWeightsOnTheStoredMatrix) {
    Open();
    StartMatrix(102);
    ChooseAll({"3", "1/5", "7", "2", "1/3", "4", "1/2", "9", "1", "1/6", "2", "5", "1/8", "3", "1/2"});
    entry->Command2_Click();
    const evaluation::ConsistencyReport shown = entry->report;
    ASSERT_EQ(shown.order, 6);

    evaluation::LocalWeights calculation;
    calculation.ComputeLocalWeights(common::Db(), 1, 7, 2);
    EXPECT_EQ(shown.lambdaMax, calculation.LambdaMax());
    std::map<qint32, double> stored;
    db::Rows rows = common::Db().QueryRows(QStringLiteral(
        "SELECT 子要因番号, 評価値 FROM 評価結果 WHERE 課題番号 = 1 AND 評価者番号 = 7 AND 比較回数 = 2 AND "
        "親要因番号 = 102"));
    for (; !rows.AtEnd(); rows.MoveNext()) {
        stored[rows.Value(0).toInt()] = rows.Value(1).toDouble();
    }
    ASSERT_EQ(stored.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shown.weights[i], stored.at(311 + i)) << i;
    }
    EXPECT_EQ(shown.listed, calculation.InconsistencyCount() > 0);
    EXPECT_TRUE(shown.listed) << "a matrix that 評価計算 lists";
}

TEST_F(ComparisonHelpTest, TheLineUnderTheGridSaysWhatTheCellMeans) {
    Open();
    StartMatrix(103);
    struct Case {
        const char* value;
        const char* mirror;
        const char* sentence;
        const char* mirrorSentence;  // the same meaning, row over column of the mirrored cell
    };
    const Case cases[] = {{"4", "1/4", "「経験」は「学歴」より 4 倍重要", "「経験」は「学歴」より 4 倍重要"},
                          {"1", "1", "「経験」と「学歴」は同じくらい重要", "「学歴」と「経験」は同じくらい重要"},
                          {"1/3", "3", "「学歴」は「経験」より 3 倍重要", "「学歴」は「経験」より 3 倍重要"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString sentence = QString::fromUtf8(c.sentence);
        Choose(1, 2, QString::fromUtf8(c.value));
        // The focus has moved on to the next cell; back on this one the line reads its value.
        EXPECT_EQ(entry->MSFlexGrid1->Col(), 3);
        entry->MSFlexGrid1->SetCurrentCell(1, 2);
        EXPECT_EQ(entry->Label9->text(), sentence);
        // The mirrored cell, row over column again, means the same.
        entry->MSFlexGrid1->SetCurrentCell(2, 1);
        EXPECT_EQ(Cell(2, 1), QString::fromUtf8(c.mirror));
        EXPECT_EQ(entry->Label9->text(), QString::fromUtf8(c.mirrorSentence));
        // The value list of the cell carries the same words on its item.
        entry->MSFlexGrid1->SetCurrentCell(1, 2);
        entry->MSFlexGrid1_Click();
        const int item = entry->Combo2->findText(QString::fromUtf8(c.value));
        EXPECT_EQ(entry->Combo2->itemData(item, Qt::ToolTipRole).toString(), sentence);
        entry->Combo2_Click();
    }
    entry->MSFlexGrid1->SetCurrentCell(3, 1);
    EXPECT_EQ(entry->Label9->text(), QStringLiteral("「資格」と「経験」の比較値は未設定です"));
    entry->MSFlexGrid1->SetCurrentCell(2, 2);
    EXPECT_EQ(entry->Label9->text(), QString());
}

// The marks of the objective factors this evaluator has stored in this round, the count, and the
// status line of 評価終了.
TEST_F(ComparisonHelpTest, StoredObjectivesAreMarkedAndCounted) {
    InsertRow(103, 7, 2, 1, 301, 302, 2);  // stored before the screen opened
    InsertRow(102, 9, 2, 1, 311, 312, 2);  // another evaluator
    InsertRow(1, 7, 1, 1, 101, 102, 2);    // an earlier round
    Open();
    EXPECT_EQ(entry->Combo1->itemText(ItemOf(1)), QStringLiteral("0001新工場立地"));
    EXPECT_EQ(entry->Combo1->itemText(ItemOf(102)), QStringLiteral("0102交通"));
    EXPECT_EQ(entry->Combo1->itemText(ItemOf(103)), QStringLiteral("0103人材 済"));
    // 費用 (101) has one child and nothing to compare: three objective factors to do.
    EXPECT_EQ(entry->Label10->text(), QStringLiteral("比較済みの目的要因：1 / 3"));

    StartMatrix(1);
    ChooseAll({"2", "2", "2", "1", "1", "1"});
    EXPECT_EQ(entry->Label11->text(), QString());
    entry->Command2_Click();
    EXPECT_TRUE(messages.Shown().empty()) << "a status line, not a box";
    EXPECT_EQ(entry->Label11->text(), QStringLiteral("「0001新工場立地」の比較値を保存しました。"));
    EXPECT_EQ(entry->Combo1->itemText(ItemOf(1)), QStringLiteral("0001新工場立地 済"));
    EXPECT_EQ(entry->Label10->text(), QStringLiteral("比較済みの目的要因：2 / 3"));
    EXPECT_EQ(entry->Combo1->currentIndex(), ItemOf(1));

    // A change after storing takes the status line away; storing again counts once.
    Choose(1, 2, QStringLiteral("3"));
    EXPECT_EQ(entry->Label11->text(), QString());
    entry->Command2_Click();
    EXPECT_EQ(entry->Label10->text(), QStringLiteral("比較済みの目的要因：2 / 3"));
}

TEST_F(ComparisonHelpTest, PreviousValuesFillTheGridFromTheLatestEarlierRound) {
    // Round 1 of evaluator 7 for 人材, with 学歴 over 経験 stored the other way round; round 2 (the
    // current one) and evaluator 9 must not be taken.
    InsertRow(103, 7, 1, 1, 302, 301, 1.0 / 4);
    InsertRow(103, 7, 1, 2, 301, 303, 5);
    InsertRow(103, 7, 1, 3, 302, 303, 1.0 / 3);
    InsertRow(103, 9, 1, 1, 301, 302, 9);
    Open();
    StartMatrix(103);
    entry->Command4_Click();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("4"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("1/4"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("5"));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("1/3"));
    EXPECT_EQ(entry->values[0][1], 4.0f);
    EXPECT_EQ(entry->values[1][2], static_cast<float>(1.0 / 3));
    EXPECT_EQ(entry->Label11->text(), QStringLiteral("比較回数 1 の比較値を表示しました。評価終了で保存されます。"));
    EXPECT_EQ(entry->report.order, 3) << "the panel follows";
    EXPECT_TRUE(StoredValues(103).isEmpty()) << "nothing is stored until 評価終了";

    // Revised and stored under the current round; the round before stays.
    Choose(1, 3, QStringLiteral("6"));
    entry->Command2_Click();
    EXPECT_EQ(StoredValues(103), (QList<double>{4, 6, static_cast<double>(static_cast<float>(1.0 / 3))}));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 1 AND 評価者番号 = 7")).toInt(), 3);
}

TEST_F(ComparisonHelpTest, PreviousValuesThatDoNotFitLeaveTheGrid) {
    // 交通: none in an earlier round. 人材: round 1 compared 経験 with a factor that is no longer
    // its sibling. Task 1: a value off the scale.
    InsertRow(103, 7, 1, 1, 301, 302, 2);
    InsertRow(103, 7, 1, 2, 301, 201, 3);
    InsertRow(103, 7, 1, 3, 302, 201, 3);
    const std::pair<qint32, qint32> pairs[] = {{101, 102}, {101, 103}, {101, 104}, {102, 103}, {102, 104}, {103, 104}};
    for (int p = 0; p < 6; ++p) {
        InsertRow(1, 7, 1, p + 1, pairs[p].first, pairs[p].second, p == 4 ? 2.5 : 2);
    }
    Open();
    struct Case {
        qint32 objective;
        QString message;
    };
    const Case cases[] = {
        {102, QStringLiteral("前回までの比較回数に、この目的要因の比較値はありません。")},
        {103, QStringLiteral("比較回数 1 の比較値は子要因が今と異なるため使えません。")},
        {1, QStringLiteral("比較回数 1 の比較値に尺度にない値があるため使えません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        if (entry->unsavedChanges) {
            messages.AnswerYes();  // discards the cell of the previous case
        }
        StartMatrix(c.objective);
        Choose(1, 2, QStringLiteral("7"));
        messages.Clear();
        entry->Command4_Click();
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(messages.Last().title, QStringLiteral("比較（比較値設定）"));
        EXPECT_EQ(Cell(1, 2), QStringLiteral("7"));
        EXPECT_EQ(Cell(1, 3), QString());
    }
    messages.AnswerYes();
    // Without a matrix there is nothing to fill.
    entry->Combo1->setCurrentIndex(-1);
    entry->Command1_Click();
    messages.Clear();
    entry->Command4_Click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("評価開始されてません、目的要因を選択して評価開始してください。")});
}

TEST_F(ComparisonHelpTest, PreviousValuesOverUnsavedCellsAsk) {
    InsertRow(103, 7, 1, 1, 301, 302, 2);
    InsertRow(103, 7, 1, 2, 301, 303, 5);
    InsertRow(103, 7, 1, 3, 302, 303, 1.0 / 3);
    Open();
    StartMatrix(103);
    Choose(1, 2, QStringLiteral("9"));
    messages.AnswerNo();
    entry->Command4_Click();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("入力中の比較値を前回の値で上書きしますか ？")});
    EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("9"));
    messages.AnswerYes();
    entry->Command4_Click();
    EXPECT_EQ(Cell(1, 2), QStringLiteral("2"));
}

// 評価開始, 終了, Escape and the frame's close ask before unsaved cells go; No keeps them.
TEST_F(ComparisonHelpTest, UnsavedCellsAreNotDiscardedWithoutAsking) {
    struct Trigger {
        const char* name;
        bool closes;
        std::function<void(比較値設定*)> run;
    };
    const Trigger triggers[] = {
        {"評価開始", false, [](比較値設定* e) { e->Command1_Click(); }},
        {"終了", true, [](比較値設定* e) { e->Command3_Click(); }},
        {"Escape", true, [](比較値設定* e) { PressOn(e->MSFlexGrid1, Qt::Key_Escape); }},
        {"frame", true, [](比較値設定* e) { e->close(); }},
    };
    const QString question = QStringLiteral("保存していない比較値を破棄しますか ？");
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        Open();
        StartMatrix(103);
        // Nothing set yet: no question.
        trigger.run(entry);
        ProcessEvents();
        EXPECT_TRUE(messages.Shown().empty());
        if (trigger.closes) {
            ASSERT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
            Open();
        }
        StartMatrix(103);
        Choose(1, 2, QStringLiteral("3"));

        messages.AnswerNo();
        trigger.run(entry);
        ProcessEvents();
        EXPECT_EQ(messages.Texts(), QStringList{question});
        EXPECT_EQ(messages.Last().buttons, platform::Buttons::YesNoDefaultNo);
        EXPECT_EQ(messages.Last().icon, platform::Icon::None);
        ASSERT_TRUE(screens.IsLoaded(QStringLiteral("比較値設定")));
        EXPECT_EQ(Cell(1, 2), QStringLiteral("3"));

        messages.AnswerYes();
        trigger.run(entry);
        ProcessEvents();
        EXPECT_EQ(messages.Texts(), (QStringList{question, question}));
        if (trigger.closes) {
            EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
        } else {
            EXPECT_EQ(Cell(1, 2), QString());
            EXPECT_FALSE(entry->unsavedChanges);
        }
        messages.Clear();
        if (screens.IsLoaded(QStringLiteral("比較値設定"))) {
            screens.Unload(QStringLiteral("比較値設定"));
        }
        EXPECT_EQ(messages.UnusedAnswers(), 0u);
    }
}

TEST_F(ComparisonHelpTest, NothingIsAskedAfterTheMatrixIsStored) {
    Open();
    StartMatrix(103);
    ChooseAll({"2", "4", "2"});
    entry->Command2_Click();
    entry->Command1_Click();  // a new start of the stored matrix
    StartMatrix(103);
    ChooseAll({"2", "4", "2"});
    entry->Command2_Click();
    entry->Command3_Click();
    ProcessEvents();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("比較値設定")));
}

// Every line of the panel shows its whole text when the window is as large as a screen of
// 1600 × 1000 at scale 1, 1.5 and 2 (QT_SCALE_FACTOR keeps the widgets' own sizes and makes the
// screen smaller in them): a wrapped label is as high as its text needs at its width, any other
// as large as its text, and the window fits the screen. The lines scroll inside the panel.
TEST_F(ComparisonHelpTest, EveryLineOfThePanelFitsAtEveryScale) {
    Open();
    StartMatrix(102);
    ChooseAll(kTrafficOneWrong);
    const comparison::ConsistencyPanel* panel = entry->consistencyPanel;
    ASSERT_TRUE(panel->verdictValue->text().startsWith(QStringLiteral("不整合として通知されます")));
    ASSERT_TRUE(panel->reconsiderButtons[2]->isVisibleTo(entry));
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const QSize screen(qRound(1600 / scale), qRound(1000 / scale));
        EXPECT_LE(entry->minimumSizeHint().width(), screen.width());
        EXPECT_LE(entry->minimumSizeHint().height(), screen.height());
        entry->resize(screen);
        entry->layout()->activate();
        ProcessEvents();
        // The lines lie inside the part that scrolls, none cut off below its end.
        const QWidget* body = panel->findChild<QWidget*>(QStringLiteral("panelBody"));
        ASSERT_NE(body, nullptr);
        int checked = 0;
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(entry) || label->text().isEmpty() || !body->isAncestorOf(label)) {
                continue;
            }
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(body->rect().contains(QRect(label->mapTo(body, QPoint(0, 0)), label->size())));
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width());
                EXPECT_GE(label->height(), label->sizeHint().height());
            }
            ++checked;
        }
        EXPECT_GE(checked, 10) << "the panel's lines were looked at";
        for (QPushButton* button : panel->reconsiderButtons) {
            EXPECT_TRUE(body->rect().contains(QRect(button->mapTo(body, QPoint(0, 0)), button->size())));
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString();
        }
    }
    // The rule of the letters is said beside the standard CR, in 評価計算's own numbers.
    EXPECT_EQ(panel->ruleValue->text(),
              QStringLiteral("評価計算は CI か CR（評価計算の乱数表）が 0.15 を超えると通知し、比較値と重みの比が 3 "
                             "を超えてずれる組を通知書に挙げます。"));
    EXPECT_TRUE(panel->ruleValue->isVisibleTo(entry));
}

// The judgments to reconsider are listed by the CI the matrix would have after the change,
// smallest first, and each button sets the judgment it shows.
TEST_F(ComparisonHelpTest, JudgmentsToReconsiderAreListedByTheirCiAfterTheChange) {
    Open();
    StartMatrix(102);
    ChooseAll({"3", "1/5", "7", "2", "1/3", "4", "1/2", "9", "1", "1/6", "2", "5", "1/8", "3", "1/2"});
    const std::vector<evaluation::Reconsideration> shown = entry->report.reconsider;
    ASSERT_GE(shown.size(), 2u);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_LE(shown[i - 1].ciWith, shown[i].ciWith) << i;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(entry->consistencyPanel->reconsiderButtons[i]->text().endsWith(
            common::FormatNumber(shown[i].ciWith, QStringLiteral("0.0000"))))
            << entry->consistencyPanel->reconsiderButtons[i]->text().toStdString();
    }
    const evaluation::Reconsideration last = shown.back();
    QTest::mouseClick(entry->consistencyPanel->reconsiderButtons[shown.size() - 1], Qt::LeftButton);
    EXPECT_EQ(Cell(last.row + 1, last.column + 1), common::ScaleText(last.scaleIndex));
}

}  // namespace
}  // namespace keo::test
