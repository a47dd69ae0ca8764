// 比較値設定 in a closed round: 評価終了 says that the round is closed and leaves the comparisons
// the round was closed with.

#include "common/common.h"
#include "common/round_state.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_store.h"
#include "comparison_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using comparison::比較値設定;

class ClosedRoundEntryTest : public OnBothEngines<KeoTest> {};

TEST_P(ClosedRoundEntryTest, StoringIntoAClosedRoundIsRefusedWithAMessage) {
    InsertComparisonData([this](const QString& sql, const QVariantList& params) { Exec(sql, params); });
    // 101 has the single child 201: 評価終了 would replace its old row by none.
    Exec(
        QStringLiteral("INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, "
                       "比較回数, 比較日付, 比較表示順, 比較値) VALUES (1, 101, 201, 202, 7, 2, '2026/11/30', 1, 9)"));
    common::StoreRoundState(common::Db(), 1, 2, common::RoundState::Closed, QStringLiteral("2026/12/01"));
    LeaveContextInCommon({1, QStringLiteral("新工場立地"), 7, QStringLiteral("佐藤"), QStringLiteral("2026/12/18"), 2});
    比較値設定* entry = dynamic_cast<比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < entry->objectives.size(); ++i) {
        if (entry->objectives[i].number == 101) {
            entry->Combo1->setCurrentIndex(i);
        }
    }
    entry->Command1_Click();
    messages.Clear();
    entry->Command2->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("第2回は締め切られています。比較値は登録できません。"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("評価終了"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較値 FROM 一対比較 WHERE 目的要因番号 = 101")).toDouble(), 9.0);
}

KEO_ON_BOTH_ENGINES(ClosedRoundEntryTest);

}  // namespace
}  // namespace keo::test
