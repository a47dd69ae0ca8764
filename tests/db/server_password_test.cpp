// A server that wants a password: the question names the server, database and login; a wrong
// password is asked again, three times in all, and then told in Japanese with libpq's text as
// detail; a wrong KEO_DB_PASSWORD is never asked again; a program without a prompt (keo-batch)
// says where the password is given instead of saying that none was typed.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

#include "db/connection.h"
#include "db/opening.h"
#include "platform/error.h"
#include "support/fixture.h"
#include "support/loopback_listener.h"

namespace keo::test {
namespace {

// A TCP port that speaks just enough of the server's protocol to ask for a password in clear
// text and refuse every one, as a server refuses a wrong password; it keeps what it was given.
class RefusingServer {
  public:
    RefusingServer() {
        if (listener_.Port() != 0) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~RefusingServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    RefusingServer(const RefusingServer&) = delete;
    RefusingServer& operator=(const RefusingServer&) = delete;

    int Port() const { return listener_.Port(); }
    QStringList Passwords() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return passwords_;
    }

  private:
    static bool ReadAll(int fd, char* data, size_t size) {
        while (size > 0) {
            const ssize_t got = ::read(fd, data, size);
            if (got <= 0) {
                return false;
            }
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    static quint32 ReadInt(int fd, bool& ok) {
        unsigned char bytes[4];
        ok = ok && ReadAll(fd, reinterpret_cast<char*>(bytes), 4);
        return ok ? (quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]) : 0;
    }
    static void WriteInt(QByteArray& out, quint32 value) {
        out += char(value >> 24);
        out += char(value >> 16);
        out += char(value >> 8);
        out += char(value);
    }
    static void Send(int fd, const QByteArray& bytes) {
        const char* data = bytes.constData();
        size_t left = size_t(bytes.size());
        while (left > 0) {
            const ssize_t sent = ::write(fd, data, left);
            if (sent <= 0) {
                return;
            }
            data += sent;
            left -= size_t(sent);
        }
    }

    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_.Socket(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept(listener_.Socket(), nullptr, nullptr);
            if (client >= 0) {
                Answer(client);
                ::close(client);
            }
        }
    }

    void Answer(int client) {
        bool ok = true;
        // Requests for an encrypted channel are declined until the startup message comes.
        for (;;) {
            const quint32 length = ReadInt(client, ok);
            if (!ok || length < 8 || length > 10000) {
                return;
            }
            QByteArray body(qsizetype(length - 4), '\0');
            if (!ReadAll(client, body.data(), size_t(body.size()))) {
                return;
            }
            const quint32 code = quint32(uchar(body[0])) << 24 | quint32(uchar(body[1])) << 16 |
                                 quint32(uchar(body[2])) << 8 | uchar(body[3]);
            if (code == 80877103 || code == 80877104) {
                Send(client, "N");
                continue;
            }
            break;
        }
        QByteArray ask("R");
        WriteInt(ask, 8);
        WriteInt(ask, 3);  // a password in clear text
        Send(client, ask);
        char type = 0;
        if (!ReadAll(client, &type, 1) || type != 'p') {
            return;
        }
        const quint32 length = ReadInt(client, ok);
        if (!ok || length < 4 || length > 10000) {
            return;
        }
        QByteArray password(qsizetype(length - 4), '\0');
        if (!ReadAll(client, password.data(), size_t(password.size()))) {
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            passwords_ << QString::fromUtf8(password.constData());
        }
        QByteArray fields;
        for (const char* field :
             {"SFATAL", "VFATAL", "C28P01", "Mpassword authentication failed for user \"tanaka\""}) {
            fields += field;
            fields += '\0';
        }
        fields += '\0';
        QByteArray error("E");
        WriteInt(error, quint32(fields.size() + 4));
        Send(client, error + fields);
    }

    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    QStringList passwords_;
};

class ServerPasswordTest : public KeoTest {
  protected:
    void TearDown() override {
        qunsetenv("KEO_DB_PASSWORD");
        db::ForgetPassword();
        KeoTest::TearDown();
    }
    QString Url() const {
        return QStringLiteral("postgresql://127.0.0.1:%1/keo?user=tanaka&sslmode=disable&connect_timeout=5")
            .arg(server.Port());
    }
    QString Open() {
        try {
            db::OpenDatabase({db::Engine::Server, Url(), false});
        } catch (const Error& error) {
            return error.Message();
        }
        return QString();
    }

    RefusingServer server;
};

TEST_F(ServerPasswordTest, AWrongPasswordIsAskedAgainThreeTimesNamingTheServerDatabaseAndLogin) {
    ASSERT_NE(server.Port(), 0);
    QStringList questions;
    const QStringList answers = {"one", "two", "three", "four"};
    db::SetPasswordPrompt([&](const QString& question) {
        questions << question;
        return std::optional<QString>(answers.value(questions.size() - 1));
    });
    const QString message = Open();

    const QString question =
        QStringLiteral(
            "データベースサーバー 127.0.0.1:%1 のデータベース keo にログイン tanaka で接続します。\n"
            "パスワードを入力してください。")
            .arg(server.Port());
    EXPECT_EQ(questions,
              (QStringList{question, "パスワードが違います。\n" + question, "パスワードが違います。\n" + question}));
    EXPECT_EQ(server.Passwords(), (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("データベースサーバーに接続できません: %1\nパスワードが違います。\n詳細: ").arg(Url())))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("password authentication failed"))) << message.toStdString();
}

TEST_F(ServerPasswordTest, AWrongKeoDbPasswordIsToldAndNeverAskedAgain) {
    ASSERT_NE(server.Port(), 0);
    int asked = 0;
    db::SetPasswordPrompt([&](const QString&) {
        ++asked;
        return std::optional<QString>(QStringLiteral("typed"));
    });
    qputenv("KEO_DB_PASSWORD", "fromtheenvironment");
    const QString message = Open();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(server.Passwords(), QStringList{"fromtheenvironment"});
    EXPECT_TRUE(message.contains(QStringLiteral("\nパスワードが違います。\n詳細: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\nKEO_DB_PASSWORD のパスワードが違います。")))
        << message.toStdString();
}

// keo-batch has no prompt: it names where the password is given, on the server and for an
// encrypted file, and never says that none was typed.
TEST_F(ServerPasswordTest, KeoBatchNamesWhereThePasswordIsGivenInsteadOfAskingForIt) {
    ASSERT_NE(server.Port(), 0);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString encrypted = home.path() + QStringLiteral("/secret.db");
    db::Connection::Open(encrypted, QStringLiteral("kagii"), db::Connection::Mode::CreateIfMissing).reset();
    const struct {
        QString database;
        const char* said;
    } cases[] = {
        {Url(), "パスワードは PGPASSWORD、~/.pgpass、KEO_DB_PASSWORD のいずれかで指定してください。"},
        {encrypted,
         "このデータベースは暗号化されています。パスワードを KEO_DB_PASSWORD に設定してから実行してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.database.toStdString());
        QProcess batch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KEO_DB_PASSWORD"));
        environment.remove(QStringLiteral("PGPASSWORD"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("KEO_DB_URL"), c.database);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        batch.setProcessEnvironment(environment);
        batch.start(QStringLiteral(KEO_TOOLS_DIR "/keo-batch"),
                    {QStringLiteral("--home"), home.path() + QStringLiteral("/KEO"), QStringLiteral("status"),
                     QStringLiteral("--task"), QStringLiteral("1")});
        ASSERT_TRUE(batch.waitForFinished(60000));
        const QString err = QString::fromUtf8(batch.readAllStandardError());
        EXPECT_EQ(batch.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("入力されなかった"))) << err.toStdString();
    }
}

}  // namespace
}  // namespace keo::test
