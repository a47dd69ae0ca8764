#include <QLabel>
#include <QTest>

#include "common/common.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_store.h"
#include "comparison_data.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

using comparison::比較値設定;

// 比較値設定 of task 1's four criteria 101 to 104 for evaluator 7 in round 2.
class OpenJudgmentEntryTest : public ::keo::test::OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        InsertComparisonData([this](const QString& sql, const QVariantList& params) { Exec(sql, params); });
        LeaveContextInCommon(
            {1, QStringLiteral("新工場立地"), 7, QStringLiteral("佐藤"), QStringLiteral("2026/12/18"), 2});
    }
    void Open(bool allowed) {
        Exec("UPDATE 課題 SET 未設定許可 = ? WHERE 課題番号 = 1", {allowed ? 1 : 0});
        entry = dynamic_cast<比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
        ASSERT_NE(entry, nullptr);
    }
    void StartCriteria() {
        for (int i = 0; i < entry->objectives.size(); ++i) {
            if (entry->objectives[i].number == 1) {
                entry->Combo1->setCurrentIndex(i);
            }
        }
        entry->Command1_Click();
    }
    void Choose(int row, int col, const QString& text) {
        entry->MSFlexGrid1->SetCurrentCell(row, col);
        entry->MSFlexGrid1_Click();
        const int index = entry->Combo2->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        entry->Combo2->setCurrentIndex(index);
        entry->Combo2_Click();
    }
    // Fills the upper triangle row by row; an empty text leaves the cell unset.
    void Fill(const QStringList& texts) {
        int k = 0;
        for (int r = 1; r <= 4; ++r) {
            for (int c = r + 1; c <= 4; ++c, ++k) {
                if (!texts[k].isEmpty()) {
                    Choose(r, c, texts[k]);
                }
            }
        }
    }
    QString Cell(int row, int col) const { return entry->MSFlexGrid1->TextMatrix(row, col); }
    // (row factor, column factor, display order) of the stored criteria.
    std::vector<std::tuple<int, int, int>> Stored(qint16 round = 2) {
        std::vector<std::tuple<int, int, int>> rows;
        db::Rows stored = common::Db().QueryRows(
            "SELECT 比較元要因番号, 比較対象要因番号, 比較表示順 FROM 一対比較 WHERE 課題番号 = 1 AND 目的要因番号 = 1 "
            "AND 評価者番号 = 7 AND 比較回数 = ? ORDER BY 比較表示順",
            {round});
        for (; !stored.AtEnd(); stored.MoveNext()) {
            rows.emplace_back(stored.Value(0).toInt(), stored.Value(1).toInt(), stored.Value(2).toInt());
        }
        return rows;
    }
    QLabel* PanelLabel(const char* name) const { return entry->consistencyPanel->findChild<QLabel*>(name); }

    比較値設定* entry = nullptr;
};

KEO_ON_BOTH_ENGINES(OpenJudgmentEntryTest);

// The value list ends with 未設定（わからない） only where the task allows open judgments.
TEST_P(OpenJudgmentEntryTest, TheValueListOffersAnOpenJudgmentOnlyWhereTheTaskAllowsIt) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Open(allowed);
        EXPECT_EQ(entry->Combo2->count(), common::kScaleSize + (allowed ? 1 : 0));
        EXPECT_EQ(entry->Combo2->findText(comparison::kOpenChoiceText), allowed ? common::kScaleSize : -1);
        screens.UnloadAll();
    }
}

// Two pairs left open: both cells show it, the panel counts them and shows the weights and CI of
// the judgments given; 評価終了 writes no row for them and each row keeps its pair's place.
TEST_P(OpenJudgmentEntryTest, OpenPairsAreCountedShownAndStoredAsNoRow) {
    Open(true);
    StartCriteria();
    const QString open = comparison::kOpenChoiceText;
    Fill({"3", open, "5", "2", open, "1/3"});
    EXPECT_EQ(Cell(1, 3), comparison::kOpenCellText);
    EXPECT_EQ(Cell(3, 1), comparison::kOpenCellText);
    entry->MSFlexGrid1->SetCurrentCell(2, 4);
    EXPECT_EQ(entry->Label9->text(), QStringLiteral("「交通」と「環境」の比較は未設定（わからない）です"));
    EXPECT_EQ(entry->report.openPairs, 2);
    ASSERT_TRUE(entry->report.converged);
    EXPECT_NEAR(entry->report.lambdaMax, 4.05270415500661, 1e-12);  // as the evaluation computes it
    EXPECT_TRUE(PanelLabel("remaining")->isVisibleTo(entry));
    EXPECT_EQ(PanelLabel("remaining")->text(),
              QStringLiteral("未設定（わからない）の比較：2 組（重みと CI は設定された比較から求めています）"));
    EXPECT_EQ(PanelLabel("lambdaValue")->text(), QStringLiteral("4.0527"));

    entry->Command2_Click();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Last().text.toStdString();
    EXPECT_EQ(Stored(),
              (std::vector<std::tuple<int, int, int>>{{101, 102, 1}, {101, 104, 3}, {102, 103, 4}, {103, 104, 6}}));

    // Reopened, the stored matrix shows its open pairs again.
    entry->Command5_Click();
    EXPECT_EQ(Cell(2, 4), comparison::kOpenCellText);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("3"));
    EXPECT_EQ(entry->report.openPairs, 2);
}

// "?" typed on a cell, or in its value list with Enter, leaves the pair open where the task allows
// it; elsewhere it is refused like any text off the scale.
TEST_P(OpenJudgmentEntryTest, AQuestionMarkTypedLeavesThePairOpen) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        Open(allowed);
        entry->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
        StartCriteria();
        for (const auto& [keys, cell] : {std::pair{"?", std::pair{1, 2}}, std::pair{"⏎？⏎", std::pair{1, 3}}}) {
            entry->MSFlexGrid1->SetCurrentCell(cell.first, cell.second);
            entry->MSFlexGrid1->setFocus();
            for (const QChar key : QString::fromUtf8(keys)) {
                TypeKeys(entry, QString(key));
            }
            EXPECT_EQ(Cell(cell.first, cell.second), allowed ? comparison::kOpenCellText : QString()) << keys;
            EXPECT_EQ(entry->values[cell.first - 1][cell.second - 1], allowed ? comparison::kOpenCell : 0.0f);
            if (!allowed) {
                EXPECT_TRUE(entry->Label12->isVisibleTo(entry));
                TypeKeys(entry, QStringLiteral("⎋"));
            }
        }
        screens.UnloadAll();
    }
}

// Judged pairs that leave children apart are not stored: the panel and the message name them,
// and the rows stored before stay. Cells not set at all are still refused as before.
TEST_P(OpenJudgmentEntryTest, ChildrenLeftApartAreNamedAndNothingIsStored) {
    Open(true);
    StartCriteria();
    const QString open = comparison::kOpenChoiceText;
    Fill({"3", open, "5", open, open, open});
    Exec(
        "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, "
        "比較日付, "
        "比較表示順, 比較値) VALUES (1, 1, 101, 102, 7, 2, '2026/11/30', 1, 9)");
    EXPECT_FALSE(entry->report.converged);
    EXPECT_EQ(entry->report.unconnected, std::vector<int>{2});
    EXPECT_EQ(
        PanelLabel("remaining")->text(),
        QStringLiteral("未設定（わからない）の比較：4 組\n次の子要因が他の子要因と比較でつながっていません：③人材"));
    entry->Command2_Click();
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("次の子要因は設定された比較で他の子要因とつながっていないため、保存できません：0103人材。"
                             "これらの子要因と他の子要因との比較値を設定してください。"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("評価終了"));
    EXPECT_EQ(Stored(), (std::vector<std::tuple<int, int, int>>{{101, 102, 1}}));

    messages.AnswerYes();  // the unsaved cells go
    StartCriteria();
    Fill({"3", open, "5", "", open, open});
    entry->Command2_Click();
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("比較値の未設定があります、全てを設定するか「未設定（わからない）」を選んでください"));
}

// 前回の値 of a round with pairs left open: they come back open where the task still allows it,
// and empty (to be set) where it now wants every judgment.
TEST_P(OpenJudgmentEntryTest, PreviousValuesBringTheirOpenPairsBack) {
    const QString row = QStringLiteral(
        "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, "
        "比較日付, "
        "比較表示順, 比較値) VALUES (1, 1, ?, ?, 7, 1, '2026/11/30', ?, ?)");
    Exec(row, {101, 102, 1, 3});
    Exec(row, {101, 104, 3, 5});
    Exec(row, {102, 103, 4, 2});
    Exec(row, {103, 104, 6, 0.5});
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        Open(allowed);
        StartCriteria();
        entry->Command4_Click();
        EXPECT_TRUE(messages.Shown().empty()) << messages.Last().text.toStdString();
        EXPECT_EQ(Cell(1, 2), QStringLiteral("3"));
        EXPECT_EQ(Cell(3, 4), QStringLiteral("1/2"));
        EXPECT_EQ(Cell(1, 3), allowed ? comparison::kOpenCellText : QString());
        EXPECT_EQ(Cell(2, 4), allowed ? comparison::kOpenCellText : QString());
        EXPECT_EQ(entry->report.openPairs, allowed ? 2 : 0);
        screens.UnloadAll();
        messages.Clear();
    }
}

}  // namespace
}  // namespace keo::test
