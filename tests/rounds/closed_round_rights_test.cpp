// A closed round on the shared server, checked by the server itself: an evaluator's login
// connected straight to it (as with psql) can neither add, change nor remove comparisons of a
// closed round, nor reopen it; in an open round it stores its own as before, and the
// administrator is not held.

#include <memory>

#include "common/common.h"
#include "common/round_state.h"
#include "db/access_rights.h"
#include "platform/settings.h"
#include "rounds/round_control.h"
#include "rounds/round_data.h"
#include "support/fixture.h"
#include "support/server_logins.h"

namespace keo::test {
namespace {

class ClosedRoundRightsTest : public KeoTest {
  protected:
    db::Engine TestEngine() const override { return db::Engine::Server; }

    void SetUp() override {
        KeoTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* sql : kRoundData) {
            Exec(QString::fromUtf8(sql));
        }
        const QString login = logins.NewName(QStringLiteral("鈴木"));
        db::GrantEvaluator(common::Db(), login, 3);
        evaluator =
            db::Connection::OpenServer(UrlAs(settings->TextValue(platform::setting::kDatabaseUrl), login), QString());
    }
    void TearDown() override {
        evaluator.reset();
        KeoTest::TearDown();
    }

    QString Comparisons() {
        return RowsText(
            QStringLiteral("SELECT 評価者番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較回数, 比較値 "
                           "FROM 一対比較 ORDER BY 1, 2, 3, 4, 5"));
    }

    ServerLogins logins;
    std::unique_ptr<db::Connection> evaluator;
};

const QString kInsertRound2 = QStringLiteral(
    "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数, 比較値) "
    "VALUES (10, 21, 31, 32, 3, 2, 4)");

TEST_F(ClosedRoundRightsTest, TheServerKeepsEvaluatorsOutOfAClosedRound) {
    ASSERT_NE(evaluator, nullptr);
    rounds::SetRoundState(common::Db(), 10, 2, common::RoundState::Closed, QStringLiteral("2026/12/18"));
    const QString before = Comparisons();
    const struct {
        const char* what;
        QString sql;
        QString message;  // empty: refused for want of a privilege
    } refused[] = {
        {"a comparison added to the closed round", kInsertRound2,
         QStringLiteral("データベースの処理に失敗しました。（第2回は締め切られています。）")},
        {"own comparisons of the closed round removed", QStringLiteral("DELETE FROM 一対比較 WHERE 比較回数 = 2"),
         QStringLiteral("データベースの処理に失敗しました。（第2回は締め切られています。）")},
        {"own comparison of the closed round changed",
         QStringLiteral("UPDATE 一対比較 SET 比較値 = 9 WHERE 比較回数 = 2"), QString()},
        {"a comparison added to round 1, before the current one",
         QStringLiteral("INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, "
                        "比較回数, 比較値) VALUES (10, 10, 21, 22, 3, 1, 2)"),
         QStringLiteral("データベースの処理に失敗しました。（第1回は締め切られています。）")},
        {"own comparisons of round 1 removed", QStringLiteral("DELETE FROM 一対比較 WHERE 比較回数 = 1"),
         QStringLiteral("データベースの処理に失敗しました。（第1回は締め切られています。）")},
        {"the round reopened", QStringLiteral("UPDATE 比較回 SET 状態 = '受付中'"), QString()},
        {"the round's state removed", QStringLiteral("DELETE FROM 比較回"), QString()},
        {"the check dropped", QStringLiteral("DROP TRIGGER \"締切確認\" ON \"一対比較\""), QString()},
        {"the check switched off", QStringLiteral("ALTER TABLE 一対比較 DISABLE TRIGGER \"締切確認\""), QString()},
        {"the check's rule replaced",
         QStringLiteral("CREATE OR REPLACE FUNCTION \"比較回_締切\"(task bigint, round bigint) RETURNS boolean "
                        "LANGUAGE sql AS 'SELECT false'"),
         QString()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            evaluator->ExecuteStatement(c.sql);
            ADD_FAILURE() << "the server let it through";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), c.message.isEmpty() ? db::NotPermittedMessage() : c.message);
        }
        EXPECT_EQ(Comparisons(), before);
        EXPECT_EQ(common::ReadRoundState(common::Db(), 10, 2), common::RoundState::Closed);
    }
    // The evaluator reads the round's state, as its KEO does before storing.
    EXPECT_EQ(common::ReadRoundState(*evaluator, 10, 2), common::RoundState::Closed);

    // The administrator is not held by the check; reopened, the round takes the evaluator's rows.
    Exec(QStringLiteral("DELETE FROM 一対比較 WHERE 評価者番号 = 3 AND 比較回数 = 1"));
    rounds::SetRoundState(common::Db(), 10, 2, common::RoundState::Open, QStringLiteral("2026/12/19"));
    EXPECT_EQ(evaluator->ExecuteStatement(kInsertRound2), 1);
    EXPECT_EQ(evaluator->ExecuteStatement(QStringLiteral("DELETE FROM 一対比較 WHERE 比較回数 = 2")), 4);
}

}  // namespace
}  // namespace keo::test
