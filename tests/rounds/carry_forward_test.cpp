// 次の回へ carrying forward, on both engines: the parents that are 合意 and 安定 keep every
// evaluator's comparisons of the closed round in the new one, shown on 比較値設定 as 済（前回から）
// until the evaluator revises them; the others start empty.

#include "rounds/carry_forward.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/common.h"
#include "common/round_state.h"
#include "common/stopping_thresholds.h"
#include "comparison/comparison_data.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_store.h"
#include "evaluation/consensus_data.h"
#include "rounds/progress.h"
#include "rounds/progress_screen.h"
#include "rounds/progress_text.h"
#include "rounds/round_control.h"

namespace keo::test {
namespace {

class CarryForwardTest : public OnBothEngines<ConsensusDataTest> {
  protected:
    // Task 1: 1 → 11, 12, 13 → 11 → 21, 22. In rounds 1 and 2 the three evaluators judge 1's
    // children alike (agreed and stable); under 11 they disagree in round 2 (not agreed).
    void SetUp() override {
        ConsensusDataTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        OneLevelTask(3);
        AddFactor(21, QStringLiteral("甲"));
        AddFactor(22, QStringLiteral("乙"));
        AddLink(1, 11, 21, 1);
        AddLink(1, 11, 22, 2);
        const double under11[] = {9, 1.0 / 9, 1};
        for (int round : {1, 2}) {
            for (int e = 1; e <= 3; ++e) {
                Judge(1, 1, e, {11, 12, 13}, {2, 4, 2}, round);
                Judge(1, 11, e, {21, 22}, {under11[e - 1]}, round);
            }
            Evaluate(1, {1, 2, 3}, round);
        }
        Exec("UPDATE 課題 SET 比較回数 = 2 WHERE 課題番号 = 1");
    }
    static comparison::ComparisonContext Context(qint32 evaluator) {
        return {1, QStringLiteral("課題"), evaluator, QString(), QStringLiteral("2026/12/18"), 3};
    }
};

TEST_P(CarryForwardTest, AgreedAndStableParentsKeepTheirComparisonsUntilRevised) {
    const std::vector<qint32> carry = rounds::ParentsToCarry(common::Db(), 1, 2).parents;
    ASSERT_EQ(carry, std::vector<qint32>{1});
    const rounds::AdvanceOutcome outcome =
        rounds::AdvanceRoundCarrying(common::Db(), 1, 2, QStringLiteral("2026/12/18"), carry);
    EXPECT_EQ(outcome.next, 3);
    ASSERT_EQ(outcome.carried.size(), 1u);
    EXPECT_EQ(outcome.carried[0].evaluators, 3);
    EXPECT_EQ(rounds::CarriedText(common::Db(), outcome.carried), QStringLiteral("0001課題（3 名）"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3 AND 目的要因番号 = 1").toInt(), 9);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3 AND 目的要因番号 = 11").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3 AND 比較値 = 4").toInt(), 3);
    EXPECT_EQ(common::ReadRoundState(common::Db(), 1, 2), common::RoundState::Closed);

    // Evaluator 1 revises its comparisons; evaluator 2's stay carried.
    comparison::ValueMatrix values{};
    values[0][1] = 3.0f;
    values[0][2] = 4.0f;
    values[1][2] = 2.0f;
    comparison::StoreComparisons(common::Db(), Context(1), 1, {11, 12, 13}, values);
    EXPECT_EQ(comparison::ReadCarriedObjectives(common::Db(), Context(1)), QList<qint32>());
    EXPECT_EQ(comparison::ReadCarriedObjectives(common::Db(), Context(2)), QList<qint32>{1});

    // 進捗管理 and keo-batch status mark the same cells: 済（前回から） for evaluators 2 and 3, 済 for
    // evaluator 1 who revised, 未 under 11 which was not carried.
    const rounds::RoundProgress progress = rounds::ReadRoundProgress(common::Db(), 1, 3);
    ASSERT_EQ(progress.evaluators.size(), 3u);
    ASSERT_EQ(progress.objectives.size(), 2u);
    const QString expected[3][2] = {{"済", "未"}, {"済（前回から）", "未"}, {"済（前回から）", "未"}};
    for (std::size_t e = 0; e < 3; ++e) {
        for (std::size_t o = 0; o < 2; ++o) {
            EXPECT_EQ(rounds::CellText(progress.evaluators[e].cells[o]), expected[e][o]) << e << "," << o;
        }
    }
    EXPECT_EQ(progress.Count(rounds::CellState::Done), 3) << "a carried cell counts as 済";
    const QStringList lines = rounds::ProgressLines(progress, QStringLiteral("課題"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("002 評価者2 済（前回から） 未 （済 1 未 1 要再比較 0）")))
        << lines[3].toStdString();
    const QJsonArray evaluators =
        QJsonDocument::fromJson(rounds::ProgressJson(progress)).object()[QStringLiteral("評価者")].toArray();
    ASSERT_EQ(evaluators.size(), 3);
    EXPECT_EQ(evaluators[0].toObject()[QStringLiteral("前回から")].toArray(), QJsonArray());
    EXPECT_EQ(evaluators[1].toObject()[QStringLiteral("前回から")].toArray(), QJsonArray{1});
    EXPECT_EQ(evaluators[1].toObject()[QStringLiteral("済")].toArray(), QJsonArray{1});

    LeaveContextInCommon({1, QStringLiteral("課題"), 2, QStringLiteral("評価者2"), QStringLiteral("2026/12/18"), 3});
    comparison::比較値設定* entry =
        dynamic_cast<comparison::比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Combo1->itemText(0), QStringLiteral("0001課題 済（前回から）"));
    EXPECT_EQ(entry->Combo1->itemText(1), QStringLiteral("0011基準11"));
    EXPECT_TRUE(entry->Label11->text().startsWith(QStringLiteral("「済（前回から）」の目的要因は")));
    EXPECT_EQ(entry->Label10->text(), QStringLiteral("比較済みの目的要因：1 / 2"));
}

TEST_P(CarryForwardTest, NothingIsCarriedUnlessAskedOrAgreedAndStable) {
    // Without the parents 次の回へ carries nothing; with stricter thresholds nothing is done.
    common::StoreStoppingThresholds(common::Db(), 1, {1.0, 0.0, 0.0});
    EXPECT_EQ(rounds::ParentsToCarry(common::Db(), 1, 2).parents, std::vector<qint32>{1});  // S* 1, nothing moved
    Exec(
        "UPDATE 一対比較 SET 比較値 = 3 WHERE 比較回数 = 2 AND 評価者番号 = 3 AND 目的要因番号 = 1 AND "
        "比較元要因番号 = 11 AND 比較対象要因番号 = 12");
    Evaluate(1, {3}, 2);
    const rounds::CarryProposal none = rounds::ParentsToCarry(common::Db(), 1, 2);
    EXPECT_EQ(none.parents, std::vector<qint32>());
    EXPECT_EQ(none.notAnalysed, QString()) << "analysed: simply nothing is done";
    const rounds::AdvanceOutcome outcome = rounds::AdvanceRoundCarrying(common::Db(), 1, 2, "2026/12/18", {});
    EXPECT_TRUE(outcome.carried.empty());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3").toInt(), 0);
    EXPECT_EQ(CountRows("持ち越し"), 0);
}

// On 進捗管理 次の回へ asks whether to carry the parents that are done, and says what it carried;
// answered No, it carries nothing.
TEST_P(CarryForwardTest, NextRoundOnTheScreenAsksAndSaysWhatItCarried) {
    for (const bool carry : {false, true}) {
        SCOPED_TRACE(carry);
        rounds::進捗管理* screen = Show<rounds::進捗管理>(rounds::kProgressTitle);
        ASSERT_NE(screen, nullptr);
        screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 1:課題")));
        const qint16 round = static_cast<qint16>(screen->Label6->text().toInt());
        messages.AnswerYes();
        messages.AnswerNext(carry ? platform::Answer::Yes : platform::Answer::No);
        screen->Command5_Click();
        const QStringList texts = messages.Texts();
        ASSERT_GE(texts.size(), 3);
        EXPECT_EQ(texts[texts.size() - 2],
                  QStringLiteral("合意して安定している親要因（0001課題）の比較値を、第%1回へ持ち越しますか ？")
                      .arg(round + 1));
        EXPECT_EQ(
            messages.Last().text,
            carry ? QStringLiteral(" 第%1回を開始しました\n 前回から持ち越した比較値：0001課題（3 名）").arg(round + 1)
                  : QStringLiteral(" 第%1回を開始しました").arg(round + 1));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = ?", {round + 1}).toInt(), carry ? 9 : 0);
        screens.UnloadAll();
        ProcessEvents();
        if (!carry) {
            // Back to round 2 with its results, for the second pass.
            Exec("UPDATE 課題 SET 比較回数 = 2 WHERE 課題番号 = 1");
            Exec("DELETE FROM 比較回");
        }
    }
}

// A round whose results cannot be analysed offers nothing, and says why: on 進捗管理 in the message
// that the next round has begun, and in keo-batch round next --carry (tests/tools) from the same
// reason. Only one evaluator's results, then none.
TEST_P(CarryForwardTest, ARoundThatCannotBeAnalysedCarriesNothingAndSaysWhy) {
    struct Case {
        const char* keep;  // the evaluators whose results of round 2 stay
        QString reason;
    };
    const Case cases[] = {
        {"評価者番号 = 1",
         QStringLiteral("選択された課題、評価回数の評価結果は評価者 1 人分のため、合意度を分析できません。")},
        {"0 = 1", QStringLiteral("選択された課題、評価回数の評価結果が存在しません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        Exec(QStringLiteral("DELETE FROM 評価結果 WHERE 比較回数 = 2 AND NOT (%1)").arg(QString::fromUtf8(c.keep)));
        const rounds::CarryProposal proposal = rounds::ParentsToCarry(common::Db(), 1, 2);
        EXPECT_TRUE(proposal.parents.empty());
        EXPECT_EQ(proposal.notAnalysed, c.reason);

        rounds::進捗管理* screen = Show<rounds::進捗管理>(rounds::kProgressTitle);
        ASSERT_NE(screen, nullptr);
        screen->Combo1->setCurrentIndex(screen->Combo1->findText(QStringLiteral(" 1:課題")));
        messages.AnswerYes();
        screen->Command5_Click();
        EXPECT_EQ(messages.Last().text,
                  QStringLiteral(" 第3回を開始しました\n 合意度を分析できないため、比較値は持ち越していません（%1）")
                      .arg(c.reason));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3").toInt(), 0);
        screens.UnloadAll();
        ProcessEvents();
        Exec("UPDATE 課題 SET 比較回数 = 2 WHERE 課題番号 = 1");
        Exec("DELETE FROM 比較回");
    }
}

KEO_ON_BOTH_ENGINES(CarryForwardTest);

}  // namespace
}  // namespace keo::test
