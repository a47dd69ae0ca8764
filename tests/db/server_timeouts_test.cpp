// Nothing waits for ever on the shared server: a server that never answers a new connection, a
// backend that stops answering mid-session and a statement that runs too long are each given up
// in their time and told in Japanese, and the connection is used (or made) again afterwards.

#include <signal.h>

#include <memory>

#include "db/connection.h"
#include "platform/error.h"
#include "support/fixture.h"
#include "support/loopback_listener.h"

namespace keo::test {
namespace {

class ServerTimeoutsTest : public KeoTest {
  protected:
    db::Engine TestEngine() const override { return db::Engine::Server; }
    QString Url() const { return settings->TextValue(platform::setting::kDatabaseUrl); }
};

TEST_F(ServerTimeoutsTest, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
    LoopbackListener silent;  // nobody ever answers its connections
    ASSERT_NE(silent.Port(), 0);
    const struct {
        const char* what;
        QString url;
        int setting;     // the connect timeout of the settings
        QString waited;  // the seconds told
    } cases[] = {
        {"the URL's connect_timeout wins", QStringLiteral("postgresql://127.0.0.1:%1/keo?connect_timeout=2"), 60,
         QStringLiteral("2")},
        {"the setting without one in the URL", QStringLiteral("postgresql://127.0.0.1:%1/keo"), 3, QStringLiteral("3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = c.url.arg(silent.Port());
        try {
            db::Connection::OpenServer(url, QString(), db::ServerTimeouts{c.setting, 30, 300});
            ADD_FAILURE() << "connected";
        } catch (const Error& error) {
            EXPECT_TRUE(error.Message().startsWith(
                QStringLiteral("データベースサーバーに接続できません: %1\nサーバーが %2 秒待っても応答しませんでした。")
                    .arg(url, c.waited)))
                << error.Message().toStdString();
        }
    }
}

// The backend stops (SIGSTOP) in the middle of a session: the statement is given up after the
// statement's and the connection's time, and the next statement works on a new connection.
TEST_F(ServerTimeoutsTest, AStoppedBackendIsGivenUpAndTheNextStatementConnectsAgain) {
    std::unique_ptr<db::Connection> session = db::Connection::OpenServer(Url(), QString(), db::ServerTimeouts{1, 1, 1});
    const qint64 backend = session->QueryRows(QStringLiteral("SELECT pg_backend_pid()")).Value(0).toLongLong();
    ASSERT_GT(backend, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(backend), SIGSTOP), 0);
    try {
        session->QueryRows(QStringLiteral("SELECT count(*) FROM 要因"));
        ADD_FAILURE() << "answered";
    } catch (const Error& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("データベースサーバーが 2 秒たっても応答しないため、接続を切りました。次の操作で接続し直し"
                           "ます。"));
    }
    ::kill(static_cast<pid_t>(backend), SIGCONT);
    EXPECT_EQ(session->QueryRows(QStringLiteral("SELECT count(*) FROM 要因")).Value(0).toLongLong(), 0);
    EXPECT_NE(session->QueryRows(QStringLiteral("SELECT pg_backend_pid()")).Value(0).toLongLong(), backend);
}

// A statement that runs longer than the statement timeout is ended by the server; the connection
// stays and runs the next statement.
TEST_F(ServerTimeoutsTest, AStatementBeyondItsTimeIsEndedAndTheConnectionStays) {
    std::unique_ptr<db::Connection> session =
        db::Connection::OpenServer(Url(), QString(), db::ServerTimeouts{10, 1, 1});
    const qint64 backend = session->QueryRows(QStringLiteral("SELECT pg_backend_pid()")).Value(0).toLongLong();
    try {
        session->QueryRows(QStringLiteral("SELECT pg_sleep(30)"));
        ADD_FAILURE() << "ran to its end";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("データベースの処理が 1 秒たっても終わらなかったため、取り消しました。"
                                 "時間をおいてやり直してください。"));
    }
    EXPECT_EQ(session->QueryRows(QStringLiteral("SELECT pg_backend_pid()")).Value(0).toLongLong(), backend);
}

}  // namespace
}  // namespace keo::test
