// The group's answer beside one's own while re-judging: the median and quartiles of a pair in the
// closed previous round against figures worked out by hand, the orientation of the matrix, and
// what is withheld (fewer than three evaluators, an open round, another task) on both engines and
// for an evaluator's login on the server.

#include <cmath>
#include <memory>

#include "common/common.h"
#include "common/comparison_scale.h"
#include "common/round_state.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/group_feedback.h"
#include "comparison_data.h"
#include "db/access_rights.h"
#include "platform/settings.h"
#include "support/fixture.h"
#include "support/server_logins.h"

namespace keo::test {
namespace {

using comparison::Feedback;
using comparison::PairFeedback;

// Task 10 (round 2) compares 21, 22 and 23; evaluators 1 to 5 are assigned. In round 1:
//   (21,22): 3, 5, 1/2, 4, 1/8 by evaluators 1 to 5: logs sorted ln 1/8, ln 1/2, ln 3, ln 4, ln 5,
//            so the median is 3 and the quartiles (positions 1 and 3) 1/2 and 4;
//   (22,23): 1/2 (stored by evaluator 1 as 23 over 22 = 2), 2, 4 by evaluators 1 to 3: median 2,
//            quartiles at positions 0.5 and 1.5: ln 1 → 1 and (ln 2 + ln 4) / 2 = ln 2.83 → 3;
//   (21,23): evaluators 1 and 2 only.
// Task 40 has the same structure and evaluators 2, 3 and 4 only, with (21,22) judged by all three.
const char* const kFeedbackData[] = {
    "INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (10, 0, '立地'), (40, 0, '別件'), (21, 1, '交通'), "
    "(22, 1, '費用'), (23, 1, '環境')",
    "INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (1, '一'), (2, '二'), (3, '三'), (4, '四'), (5, '五')",
    "INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (10, 0, 1, 3, 2), (40, 0, 1, 3, 2)",
    "INSERT INTO 課題評価者 (課題番号, 評価者番号, 役割) VALUES (10, 1, ''), (10, 2, ''), (10, 3, ''), (10, 4, ''), "
    "(10, 5, ''), (40, 2, ''), (40, 3, ''), (40, 4, '')",
    "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (10, 10, 21, 1, '0'), "
    "(10, 10, 22, 2, '0'), (10, 10, 23, 3, '0'), (40, 40, 21, 1, '0'), (40, 40, 22, 2, '0')",
    "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, 比較値) "
    "VALUES (10, 10, 21, 22, 1, 1, 3), (10, 10, 21, 22, 2, 1, 5), (10, 10, 21, 22, 3, 1, 0.5), "
    "(10, 10, 21, 22, 4, 1, 4), (10, 10, 21, 22, 5, 1, 0.125), "
    "(10, 10, 23, 22, 1, 1, 2), (10, 10, 22, 23, 2, 1, 2), (10, 10, 22, 23, 3, 1, 4), "
    "(10, 10, 21, 23, 1, 1, 7), (10, 10, 21, 23, 2, 1, 6), "
    "(40, 40, 21, 22, 2, 1, 9), (40, 40, 21, 22, 3, 1, 8), (40, 40, 21, 22, 4, 1, 7)",
};

int Index(const char* text) {
    for (int i = 0; i < common::kScaleSize; ++i) {
        if (common::ScaleText(i) == QString::fromUtf8(text)) {
            return i;
        }
    }
    return -1;
}

class GroupFeedbackTest : public OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kFeedbackData) {
            Exec(QString::fromUtf8(sql));
        }
    }
};

TEST(GroupQuartilesTest, QuantilesInterpolateBetweenOrderStatistics) {
    const struct {
        std::vector<double> values;
        double first, median, third;
    } cases[] = {
        {{3, 0, 2, 1}, 0.75, 1.5, 2.25},
        {{5, -1, 2}, 0.5, 2, 3.5},
        {{4}, 4, 4, 4},
        {{1, 1, 1, 7, 7}, 1, 1, 7},
    };
    for (const auto& c : cases) {
        const comparison::Quartiles q = comparison::GroupQuartiles(c.values);
        EXPECT_DOUBLE_EQ(q.first, c.first);
        EXPECT_DOUBLE_EQ(q.median, c.median);
        EXPECT_DOUBLE_EQ(q.third, c.third);
    }
}

TEST_P(GroupFeedbackTest, TheGroupsFiguresAreThoseWorkedOutByHand) {
    const Feedback feedback = comparison::ReadFeedback(common::Db(), 10, 10, 2, 1, {21, 22, 23});
    EXPECT_EQ(feedback.round, 1);
    EXPECT_TRUE(feedback.closed);
    ASSERT_EQ(feedback.pairs.size(), 3u);
    const struct {
        qint32 row, column;
        const char* own;
        int evaluators;  // 0: no group figures
        const char *median, *first, *third;
        QString text;
    } expected[] = {
        {21, 22, "3", 5, "3", "1/2", "4", "前回：あなた 3、全体 中央値 3（四分位 1/2〜4）"},
        {21, 23, "7", 0, "", "", "", "前回：あなた 7"},
        {22, 23, "1/2", 3, "2", "1", "3", "前回：あなた 1/2、全体 中央値 2（四分位 1〜3）"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PairFeedback& pair = feedback.pairs[i];
        EXPECT_EQ(pair.rowFactor, expected[i].row);
        EXPECT_EQ(pair.columnFactor, expected[i].column);
        EXPECT_EQ(pair.own, Index(expected[i].own));
        ASSERT_EQ(pair.group.has_value(), expected[i].evaluators > 0);
        if (pair.group) {
            EXPECT_EQ(pair.group->evaluators, expected[i].evaluators);
            EXPECT_EQ(pair.group->median, Index(expected[i].median));
            EXPECT_EQ(pair.group->first, Index(expected[i].first));
            EXPECT_EQ(pair.group->third, Index(expected[i].third));
        }
        EXPECT_EQ(comparison::FeedbackText(pair), expected[i].text);
    }
    // Outside the quartiles 1/2 to 4 of (21,22): 5 and 1/3, not 1/2, 1 or 4.
    const comparison::GroupFigures& group = *feedback.pairs[0].group;
    for (const auto& [value, outside] : {std::pair{"5", true}, std::pair{"1/3", true}, std::pair{"1/2", false},
                                         std::pair{"1", false}, std::pair{"4", false}}) {
        EXPECT_EQ(comparison::OutsideQuartiles(group, Index(value)), outside) << value;
    }

    // With 23 before 22 in the matrix, (23,22) is the reciprocal: median 1/2, quartiles 1/3 to 1.
    const Feedback turned = comparison::ReadFeedback(common::Db(), 10, 10, 2, 1, {21, 23, 22});
    const PairFeedback* pair = turned.Find(23, 22);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(comparison::FeedbackText(*pair), QStringLiteral("前回：あなた 2、全体 中央値 1/2（四分位 1/3〜1）"));
    // An evaluator with nothing in round 1 sees the group alone.
    const Feedback fifth = comparison::ReadFeedback(common::Db(), 10, 10, 2, 5, {21, 22, 23});
    EXPECT_EQ(comparison::FeedbackText(fifth.pairs[2]),
              QStringLiteral("前回：あなた －、全体 中央値 2（四分位 1〜3）"));
    EXPECT_EQ(comparison::FeedbackText(fifth.pairs[1]), QString());
}

TEST_P(GroupFeedbackTest, NothingOfTheGroupFromAnOpenRoundOrInTheFirstRound) {
    common::StoreRoundState(common::Db(), 10, 1, common::RoundState::Open, QStringLiteral("2026/12/18"));
    const Feedback open = comparison::ReadFeedback(common::Db(), 10, 10, 2, 1, {21, 22, 23});
    EXPECT_FALSE(open.closed);
    for (const PairFeedback& pair : open.pairs) {
        EXPECT_FALSE(pair.group.has_value());
    }
    EXPECT_EQ(comparison::FeedbackText(open.pairs[0]), QStringLiteral("前回：あなた 3"));
    const Feedback first = comparison::ReadFeedback(common::Db(), 10, 10, 1, 1, {21, 22, 23});
    EXPECT_EQ(first.round, 0);
    EXPECT_TRUE(first.pairs.empty());
}

// 比較値設定 of evaluator 1 in round 2: the line under the grid follows the chosen cell, every pair
// has the feedback in its tool tip, and a value outside the group's quartiles is marked.
TEST_P(GroupFeedbackTest, TheEntryScreenShowsTheFeedbackAndMarksValuesOutsideTheQuartiles) {
    LeaveContextInCommon({10, QStringLiteral("立地"), 1, QStringLiteral("一"), QStringLiteral("2026/12/18"), 2});
    comparison::比較値設定* entry =
        dynamic_cast<comparison::比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
    ASSERT_NE(entry, nullptr);
    entry->Combo1->setCurrentIndex(0);
    entry->Command1_Click();
    QLabel* line = entry->findChild<QLabel*>(QStringLiteral("Label13"));
    ASSERT_NE(line, nullptr);
    entry->MSFlexGrid1->SetCurrentCell(1, 2);
    EXPECT_EQ(line->text(), QStringLiteral("前回：あなた 3、全体 中央値 3（四分位 1/2〜4）"));
    entry->MSFlexGrid1->SetCurrentCell(3, 2);  // below the diagonal: the same pair
    EXPECT_EQ(line->text(), QStringLiteral("前回：あなた 1/2、全体 中央値 2（四分位 1〜3）"));
    entry->MSFlexGrid1->SetCurrentCell(1, 3);
    EXPECT_EQ(line->text(), QStringLiteral("前回：あなた 7"));
    EXPECT_EQ(entry->MSFlexGrid1->item(0, 1)->toolTip(),
              QStringLiteral("前回：あなた 3、全体 中央値 3（四分位 1/2〜4）"));

    const auto choose = [&](int r, int c, const QString& text) {
        entry->MSFlexGrid1->SetCurrentCell(r, c);
        entry->MSFlexGrid1_Click();
        entry->Combo2->setCurrentIndex(entry->Combo2->findText(text));
        entry->Combo2_Click();
    };
    const QBrush unmarked;  // the grid's own colour
    choose(1, 2, QStringLiteral("5"));
    EXPECT_NE(entry->MSFlexGrid1->item(0, 1)->foreground(), unmarked);
    EXPECT_TRUE(entry->MSFlexGrid1->item(0, 1)->toolTip().endsWith(QStringLiteral("全体の四分位の外にあります")));
    choose(1, 2, QStringLiteral("4"));
    EXPECT_EQ(entry->MSFlexGrid1->item(0, 1)->foreground(), unmarked);
    EXPECT_EQ(entry->MSFlexGrid1->item(0, 1)->toolTip(),
              QStringLiteral("前回：あなた 3、全体 中央値 3（四分位 1/2〜4）"));
}

// With (21,23) judged by four (7, 6, 3 and 5: median √30 between 5 and 6) every pair has the group's
// median, and the panel shows the weights of the medians' matrix (3, √30 and 2, worked out by the
// power method apart from KEO: 1, 0.344, 0.177) beside the evaluator's own.
TEST_P(GroupFeedbackTest, ThePanelShowsTheGroupsMedianWeightsBesideTheOwn) {
    Exec(
        QStringLiteral("INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, "
                       "比較回数, 比較値) VALUES (10, 10, 21, 23, 3, 1, 3), (10, 10, 21, 23, 4, 1, 5)"));
    LeaveContextInCommon({10, QStringLiteral("立地"), 1, QStringLiteral("一"), QStringLiteral("2026/12/18"), 2});
    comparison::比較値設定* entry =
        dynamic_cast<comparison::比較値設定*>(screens.Show(QStringLiteral("比較値設定"), HandedContext()));
    ASSERT_NE(entry, nullptr);
    entry->Combo1->setCurrentIndex(0);
    entry->Command1_Click();
    const std::vector<double> medians = entry->groupFeedback->MedianWeights();
    ASSERT_EQ(medians.size(), 3u);
    EXPECT_NEAR(medians[0], 1.0, 1e-4);
    EXPECT_NEAR(medians[1], 0.34362, 1e-4);
    EXPECT_NEAR(medians[2], 0.17711, 1e-4);
    entry->Command4_Click();  // the own values of round 1: 3, 7 and 1/2
    ASSERT_TRUE(entry->consistencyPanel->weightValues[1]->isVisibleTo(entry));
    const comparison::ConsistencyPanel& panel = *entry->consistencyPanel;
    EXPECT_EQ(panel.weightValues[1]->toolTip(), QStringLiteral("前回の全体の中央値からの重み 0.344"));
    EXPECT_TRUE(panel.groupBars[2]->isVisibleTo(entry));
    EXPECT_EQ(panel.groupBars[2]->width(), static_cast<int>(std::lround(0.17711 * panel.BarLength())));
    EXPECT_EQ(panel.weightsHeading->text(), QStringLiteral("子要因の重み（最大 1、細い線は前回の全体）"));
    // Without the group's figures for every pair (two judges of (21,23) left) nothing is added.
    Exec(QStringLiteral(
        "DELETE FROM 一対比較 WHERE 評価者番号 IN (3, 4) AND 比較元要因番号 = 21 AND 比較対象要因番号 = 23"));
    messages.AnswerYes();  // the values shown are not stored
    entry->Command1_Click();
    EXPECT_TRUE(entry->groupFeedback->MedianWeights().empty());
    entry->Command4_Click();
    EXPECT_FALSE(entry->consistencyPanel->groupBars[1]->isVisibleTo(entry));
    EXPECT_EQ(entry->consistencyPanel->weightValues[1]->toolTip(), QString());
}

KEO_ON_BOTH_ENGINES(GroupFeedbackTest);

// On the server an evaluator's login gets the group's figures only through 集団の比較値, and only
// what the conditions allow; its own connection reads none of the other rows.
class GroupFeedbackRightsTest : public KeoTest {
  protected:
    db::Engine TestEngine() const override { return db::Engine::Server; }
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kFeedbackData) {
            Exec(QString::fromUtf8(sql));
        }
        const QString login = logins.NewName(QStringLiteral("一"));
        db::GrantEvaluator(common::Db(), login, 1);
        evaluator =
            db::Connection::OpenServer(UrlAs(settings->TextValue(platform::setting::kDatabaseUrl), login), QString());
    }
    void TearDown() override {
        evaluator.reset();
        KeoTest::TearDown();
    }
    int FunctionRows(db::Connection& db, qint32 task, qint16 round) {
        return db
            .QueryRows(
                QStringLiteral("SELECT * FROM 集団の比較値(CAST(? AS bigint), CAST(? AS bigint), CAST(? AS bigint))"),
                {task, task, round})
            .Count();
    }
    ServerLogins logins;
    std::unique_ptr<db::Connection> evaluator;
};

TEST_F(GroupFeedbackRightsTest, TheLoginGetsTheFiguresOnlyWhereTheyAreAllowed) {
    ASSERT_NE(evaluator, nullptr);
    // The same figures as the administrator's, through the function.
    const Feedback own = comparison::ReadFeedback(*evaluator, 10, 10, 2, 1, {21, 22, 23});
    const Feedback all = comparison::ReadFeedback(common::Db(), 10, 10, 2, 1, {21, 22, 23});
    ASSERT_EQ(own.pairs.size(), 3u);
    for (std::size_t i = 0; i < own.pairs.size(); ++i) {
        EXPECT_EQ(comparison::FeedbackText(own.pairs[i]), comparison::FeedbackText(all.pairs[i])) << i;
    }
    EXPECT_EQ(comparison::FeedbackText(own.pairs[0]), QStringLiteral("前回：あなた 3、全体 中央値 3（四分位 1/2〜4）"));
    // Still none of the other evaluators' rows.
    EXPECT_EQ(evaluator->QueryRows(QStringLiteral("SELECT 比較値 FROM 一対比較 WHERE 評価者番号 <> 1")).Count(), 0);

    const struct {
        const char* what;
        qint32 task;
        qint16 round;
        int rows;
    } cases[] = {
        {"its task, the closed round: (21,22) and (22,23), not (21,23) of two", 10, 1, 2},
        {"another task, which it is not assigned to", 40, 1, 0},
        {"a round not yet closed", 10, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FunctionRows(*evaluator, c.task, c.round), c.rows);
    }
    // The administrator gets the other task; reopened, round 1 gives nobody anything.
    EXPECT_EQ(FunctionRows(common::Db(), 40, 1), 1);
    common::StoreRoundState(common::Db(), 10, 1, common::RoundState::Open, QStringLiteral("2026/12/18"));
    EXPECT_EQ(FunctionRows(*evaluator, 10, 1), 0);
    EXPECT_EQ(FunctionRows(common::Db(), 10, 1), 0);
    // The function cannot be replaced by the login with one that tells more.
    EXPECT_THROW(evaluator->ExecuteStatement(QStringLiteral(
                     "CREATE OR REPLACE FUNCTION 集団の比較値(task bigint, objective bigint, round bigint) RETURNS "
                     "TABLE(a bigint) LANGUAGE sql AS 'SELECT 1::bigint'")),
                 Error);
}

}  // namespace
}  // namespace keo::test
