// The reasons on 比較値設定, on both engines: typed beside the judgments and the objective factor,
// stored by 評価終了 with the comparisons and shown again by 保存済みの値; from round 2 on the previous
// round's reasons that the administrator let through, without names and sorted by text.

#include "common/common.h"
#include "common/reasons.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

// Task 10 (round 2) compares 21, 22 and 23 for evaluators 1 to 3. In round 1 (closed, before the
// current one) evaluators 2 and 3 gave reasons: two shown, one hidden, one not reviewed.
const char* const kData[] = {
    "INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (10, 0, '立地'), (21, 1, '交通'), (22, 1, '費用'), "
    "(23, 1, '環境')",
    "INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (1, '一'), (2, '二'), (3, '三')",
    "INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (10, 0, 1, 3, 2)",
    "INSERT INTO 課題評価者 (課題番号, 評価者番号, 役割) VALUES (10, 1, ''), (10, 2, ''), (10, 3, '')",
    "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (10, 10, 21, 1, '0'), "
    "(10, 10, 22, 2, '0'), (10, 10, 23, 3, '0')",
    "INSERT INTO 理由 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, 理由, 確認) "
    "VALUES (10, 10, 21, 22, 2, 1, '通勤が楽になる', '表示'), (10, 10, 0, 0, 3, 1, 'いずれも大差ない', '表示'), "
    "(10, 10, 22, 23, 3, 1, '三の私情', '非表示'), (10, 10, 21, 23, 2, 1, '未確認の理由', NULL)",
};

class ReasonsEntryTest : public OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kData) {
            Exec(QString::fromUtf8(sql));
        }
        LeaveContextInCommon({10, QStringLiteral("立地"), 1, QStringLiteral("一"), QStringLiteral("2026/12/18"), 2});
    }
};

TEST_P(ReasonsEntryTest, ReasonsAreTypedStoredAndShownAgainBesideThePreviousRoundsReasons) {
    comparison::比較値設定* entry =
        dynamic_cast<comparison::比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
    ASSERT_NE(entry, nullptr);
    entry->Combo1->setCurrentIndex(0);
    entry->Command1_Click();
    QStringList shown;
    for (int i = 0; i < entry->reasons->previous->count(); ++i) {
        shown << entry->reasons->previous->item(i)->text();
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("全体：いずれも大差ない"), QStringLiteral("交通／費用：通勤が楽になる")}));

    const auto choose = [&](int r, int c, const QString& text) {
        entry->MSFlexGrid1->SetCurrentCell(r, c);
        entry->MSFlexGrid1_Click();
        entry->Combo2->setCurrentIndex(entry->Combo2->findText(text));
        entry->Combo2_Click();
    };
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
    };
    choose(1, 2, QStringLiteral("3"));
    choose(1, 3, QStringLiteral("5"));
    choose(2, 3, QStringLiteral("1/2"));
    // The reason field follows the cell, on either side of the diagonal.
    entry->MSFlexGrid1->SetCurrentCell(3, 1);
    EXPECT_TRUE(entry->reasons->pairEdit->isEnabled());
    type(entry->reasons->pairEdit, QStringLiteral("駅から遠い"));
    entry->MSFlexGrid1->SetCurrentCell(2, 3);
    EXPECT_EQ(entry->reasons->pairEdit->text(), QString());
    type(entry->reasons->pairEdit, QStringLiteral("  "));
    entry->MSFlexGrid1->SetCurrentCell(2, 2);
    EXPECT_FALSE(entry->reasons->pairEdit->isEnabled());
    type(entry->reasons->wholeEdit, QStringLiteral("交通を最も重く見ました"));
    EXPECT_EQ(entry->reasons->pairEdit->maxLength(), common::kMaxReasonLength);
    entry->Command2_Click();

    const common::ObjectiveReasons stored = common::ReadOwnReasons(common::Db(), 10, 10, 2, 1);
    EXPECT_EQ(stored.whole, QStringLiteral("交通を最も重く見ました"));
    ASSERT_EQ(stored.pairs.size(), 1u);
    EXPECT_EQ(stored.pairs[0].rowFactor, 21);
    EXPECT_EQ(stored.pairs[0].columnFactor, 23);
    EXPECT_EQ(stored.pairs[0].text, QStringLiteral("駅から遠い"));

    // A new matrix starts without them; 保存済みの値 brings them back.
    entry->Command1_Click();
    EXPECT_EQ(entry->reasons->wholeEdit->text(), QString());
    entry->Command5_Click();
    EXPECT_EQ(entry->reasons->wholeEdit->text(), QStringLiteral("交通を最も重く見ました"));
    entry->MSFlexGrid1->SetCurrentCell(1, 3);
    EXPECT_EQ(entry->reasons->pairEdit->text(), QStringLiteral("駅から遠い"));
    // A reason typed is a change that 終了 asks about.
    type(entry->reasons->wholeEdit, QStringLiteral("考え直しました"));
    messages.AnswerNo();
    entry->Command3_Click();
    EXPECT_EQ(messages.Last().text, QStringLiteral("保存していない比較値を破棄しますか ？"));
}

KEO_ON_BOTH_ENGINES(ReasonsEntryTest);

}  // namespace
}  // namespace keo::test
