// The progress of a round and whether a round takes comparisons, on both engines: the grid of a
// constructed round, the rule for rounds without a stored state, the refusal of a closed round
// by the comparison store, closing, reopening and advancing a round, and older databases.

#include "rounds/progress.h"
#include "common/common.h"
#include "common/round_state.h"
#include "comparison/comparison_store.h"
#include "db/schema.h"
#include "platform/settings.h"
#include "rounds/round_control.h"
#include "rounds/round_data.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

using common::RoundState;
using rounds::CellState;

class RoundProgressTest : public OnBothEngines<KeoTest> {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kRoundData) {
            Exec(QString::fromUtf8(sql));
        }
    }

    // The rows of 一対比較 and 比較回, to show that a refusal changed nothing.
    QString Stored() {
        return RowsText(
                   QStringLiteral("SELECT 評価者番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較回数, 比較値 "
                                  "FROM 一対比較 ORDER BY 1, 2, 3, 4, 5")) +
               u'\n' + RowsText(QStringLiteral("SELECT 課題番号, 比較回数, 状態, 変更日付 FROM 比較回 ORDER BY 1, 2")) +
               u'\n' + RowsText(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 10"));
    }

    comparison::ComparisonContext Context(qint16 round) {
        return {10, QStringLiteral("立地"), 3, QStringLiteral("鈴木 次郎"), QStringLiteral("2026/12/18"), round};
    }
};

TEST_P(RoundProgressTest, TheGridShowsStoredMissingAndStaleObjectivesPerEvaluator) {
    const rounds::RoundProgress progress = rounds::ReadRoundProgress(common::Db(), 10, 2);
    EXPECT_EQ(progress.state, RoundState::Open);
    // 22 has a single child: nothing to compare there.
    ASSERT_EQ(progress.objectives.size(), 2u);
    EXPECT_EQ(progress.objectives[0].number, 10);
    EXPECT_EQ(progress.objectives[0].name, QStringLiteral("立地"));
    EXPECT_EQ(progress.objectives[1].number, 21);
    EXPECT_EQ(progress.objectives[1].name, QStringLiteral("交通"));

    const struct {
        qint32 evaluator;
        QString name;
        CellState task, traffic;
        QString taskDate, trafficDate, last;
    } expected[] = {
        {1, "山田 花子", CellState::Done, CellState::Done, "2026/12/10", "2026/12/12", "2026/12/12"},
        {2, "佐藤 一郎", CellState::Stale, CellState::Stale, "2026/12/11", "2026/12/09", "2026/12/11"},
        {3, "鈴木 次郎", CellState::Done, CellState::Missing, "2026/12/08", "", "2026/12/08"},
    };
    ASSERT_EQ(progress.evaluators.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const rounds::EvaluatorProgress& row = progress.evaluators[i];
        EXPECT_EQ(row.evaluator, expected[i].evaluator);
        EXPECT_EQ(row.name, expected[i].name);
        ASSERT_EQ(row.cells.size(), 2u);
        EXPECT_EQ(row.cells[0].state, expected[i].task);
        EXPECT_EQ(row.cells[1].state, expected[i].traffic);
        EXPECT_EQ(row.cells[0].lastStored, expected[i].taskDate);
        EXPECT_EQ(row.cells[1].lastStored, expected[i].trafficDate);
        EXPECT_EQ(row.lastStored, expected[i].last);
    }
    EXPECT_EQ(progress.evaluators[2].Count(CellState::Done), 1);
    EXPECT_EQ(progress.evaluators[2].Count(CellState::Missing), 1);
    EXPECT_EQ(progress.Count(CellState::Done), 3);
    EXPECT_EQ(progress.Count(CellState::Missing), 1);
    EXPECT_EQ(progress.Count(CellState::Stale), 2);

    // Round 1 has evaluator 3's comparison of 21 and two pairs of 10 of evaluator 1, and is closed:
    // it lies before the current round.
    const rounds::RoundProgress first = rounds::ReadRoundProgress(common::Db(), 10, 1);
    EXPECT_EQ(first.state, RoundState::Closed);
    EXPECT_EQ(first.Count(CellState::Done), 1);
    EXPECT_EQ(first.Count(CellState::Stale), 1);
    EXPECT_EQ(first.evaluators[2].cells[1].state, CellState::Done);
    EXPECT_EQ(first.evaluators[0].cells[0].state, CellState::Stale);

    // Where the task lets judgments be left open, those two pairs (stored at the places of their
    // pairs) connect the three children: evaluator 1 has answered 10 in round 1. Evaluator 2's one
    // pair of 10 in round 2 still leaves 23 out.
    Exec("UPDATE 課題 SET 未設定許可 = 1 WHERE 課題番号 = 10");
    Exec("UPDATE 一対比較 SET 比較表示順 = 比較表示順 + 1 WHERE 評価者番号 = 1 AND 比較回数 = 1");
    EXPECT_EQ(rounds::ReadRoundProgress(common::Db(), 10, 1).evaluators[0].cells[0].state, CellState::Done);
    EXPECT_EQ(rounds::ReadRoundProgress(common::Db(), 10, 2).evaluators[1].cells[0].state, CellState::Stale);
}

// A round without a stored state is open from the task's current round on and closed before it;
// a stored state decides over that rule both ways.
TEST_P(RoundProgressTest, ARoundsStateIsStoredOrFollowsTheCurrentRound) {
    Exec(QStringLiteral("UPDATE 課題 SET 比較回数 = 3 WHERE 課題番号 = 10"));
    Exec(
        QStringLiteral("INSERT INTO 比較回 (課題番号, 比較回数, 状態, 変更日付) VALUES (10, 1, '受付中', "
                       "'2026/12/01'), (10, 3, '締切', '2026/12/02')"));
    const struct {
        qint16 round;
        RoundState state;
    } cases[] = {
        {1, RoundState::Open},    // reopened
        {2, RoundState::Closed},  // before the current round
        {3, RoundState::Closed},  // the current round, closed
        {4, RoundState::Open},    // not begun: no row, not before the current round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.round);
        EXPECT_EQ(common::ReadRoundState(common::Db(), 10, c.round), c.state);
    }
    // A task with no 比較回数 is in round 1, which is open.
    Exec(QStringLiteral("UPDATE 課題 SET 比較回数 = NULL WHERE 課題番号 = 10"));
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), RoundState::Open);
    // A state that is neither is an error, not an open round.
    Exec(QStringLiteral("UPDATE 比較回 SET 状態 = '保留' WHERE 比較回数 = 1"));
    try {
        common::ReadRoundState(common::Db(), 10, 1);
        ADD_FAILURE() << "an unknown state was read";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("第1回の状態 '保留' は「受付中」でも「締切」でもありません。"));
    }
}

TEST_P(RoundProgressTest, AClosedRoundRefusesStoredComparisonsAndKeepsItsOwn) {
    comparison::ValueMatrix values{};
    values[0][1] = 9.0f;
    rounds::SetRoundState(common::Db(), 10, 2, RoundState::Closed, QStringLiteral("2026/12/15"));
    const QString before = Stored();
    // The current round once closed, and the round before it, which counts as closed.
    for (const qint16 round : {qint16(2), qint16(1)}) {
        SCOPED_TRACE(round);
        try {
            comparison::StoreComparisons(common::Db(), Context(round), 21, {31, 32}, values);
            ADD_FAILURE() << "stored into a closed round";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), common::ClosedRoundMessage(round));
            EXPECT_EQ(error.Message(),
                      QStringLiteral("第%1回は締め切られています。比較値は登録できません。").arg(round));
        }
        EXPECT_EQ(Stored(), before);
    }
    // Reopened, the round takes them again.
    rounds::SetRoundState(common::Db(), 10, 2, RoundState::Open, QStringLiteral("2026/12/16"));
    comparison::StoreComparisons(common::Db(), Context(2), 21, {31, 32}, values);
    EXPECT_EQ(rounds::ReadRoundProgress(common::Db(), 10, 2).evaluators[2].cells[1].state, CellState::Done);
}

TEST_P(RoundProgressTest, NextRoundClosesTheCurrentOneAndMakesTheNextCurrent) {
    EXPECT_EQ(rounds::AdvanceRound(common::Db(), 10, 2, QStringLiteral("2026/12/18")), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 10")).toInt(), 3);
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), RoundState::Closed);
    EXPECT_EQ(common::ReadRoundStateDate(common::Db(), 10, 2), QStringLiteral("2026/12/18"));
    EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 3), RoundState::Open);

    // What cannot be done changes nothing and says why.
    const QString before = Stored();
    const struct {
        const char* what;
        std::function<void()> action;
        QString message;
    } refused[] = {
        {"next from a round that is not current",
         [] { rounds::AdvanceRound(common::Db(), 10, 2, QStringLiteral("2026/12/18")); },
         "次の回へ進めるのは現在の回（第3回）だけです。"},
        {"a round not begun closed",
         [] { rounds::SetRoundState(common::Db(), 10, 4, RoundState::Closed, QStringLiteral("2026/12/18")); },
         "第4回はまだ始まっていません（現在は第3回です）。"},
        {"round 0 reopened",
         [] { rounds::SetRoundState(common::Db(), 10, 0, RoundState::Open, QStringLiteral("2026/12/18")); },
         "第0回はまだ始まっていません（現在は第3回です）。"},
        {"a task not registered", [] { rounds::AdvanceRound(common::Db(), 77, 1, QStringLiteral("2026/12/18")); },
         "課題 77 は登録されていません。"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            c.action();
            ADD_FAILURE() << "done";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        EXPECT_EQ(Stored(), before);
    }
    Exec(QStringLiteral("UPDATE 課題 SET 比較回数 = 32767 WHERE 課題番号 = 10"));
    EXPECT_THROW(rounds::AdvanceRound(common::Db(), 10, 32767, QStringLiteral("2026/12/18")), Error);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 10")).toInt(), 32767);
}

// A database of version 5 knew no closed rounds: opened, it gets 比較回, its current round stays
// open and the rounds before it are closed; its comparisons stay.
TEST_P(RoundProgressTest, AVersionFiveDatabaseGetsTheRoundsAndKeepsWorking) {
    const bool file = GetParam() == db::Engine::File;
    if (!file) {
        Exec(QStringLiteral("DROP TRIGGER \"締切確認\" ON \"一対比較\""));
    }
    Exec(QStringLiteral("DROP TABLE \"比較回\""));
    common::Db().StoreSchemaVersion(5);
    const QString where = file ? common::Db().Path() : settings->TextValue(platform::setting::kDatabaseUrl);
    auto reopened = file ? db::Connection::Open(where, QString(), db::Connection::Mode::OpenExisting)
                         : db::Connection::OpenServer(where, QString());
    EXPECT_EQ(reopened->StoredSchemaVersion(), db::kSchemaVersion);
    EXPECT_EQ(common::ReadRoundState(*reopened, 10, 1), RoundState::Closed);
    EXPECT_EQ(common::ReadRoundState(*reopened, 10, 2), RoundState::Open);
    EXPECT_EQ(reopened->QueryRows(QStringLiteral("SELECT COUNT(*) FROM 一対比較")).Value(0).toInt(), 12);
    rounds::SetRoundState(*reopened, 10, 2, RoundState::Closed, QStringLiteral("2026/12/18"));
    EXPECT_EQ(common::ReadRoundState(*reopened, 10, 2), RoundState::Closed);
    if (!file) {
        EXPECT_EQ(reopened
                      ->QueryRows(QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname = '締切確認' AND "
                                                 "tgrelid = to_regclass(CAST(? AS text))"),
                                  {db::Quote(QStringLiteral("一対比較"))})
                      .Value(0)
                      .toInt(),
                  1);
    }
}

KEO_ON_BOTH_ENGINES(RoundProgressTest);

}  // namespace
}  // namespace keo::test
