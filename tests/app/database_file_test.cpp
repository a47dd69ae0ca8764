#include <QFile>
#include <QRandomGenerator>
#include <functional>
#include <optional>

#include "app/startup.h"
#include "common/common.h"
#include "db/connection.h"
#include "db/opening.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

// The main connection on a file that is not what it should be: each gets a message that says
// what is wrong, no password is asked for where none can help, and the file stays as it was.
class DatabaseFileTest : public KeoTest {
  protected:
    void TearDown() override {
        qunsetenv("KEO_DB_PASSWORD");
        KeoTest::TearDown();
    }
    QString Path() const { return db::DatabaseFilePath(ProgramFolder()); }
    QByteArray Bytes() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct FileCase {
    const char* label;
    std::function<void(const QString& path)> write;
    const char* environmentPassword;  // KEO_DB_PASSWORD, or null
    int asked;                        // how often the password prompt ran
    QString message;                  // text the error contains; empty when the file opens
};

// A failed ASSERT here leaves this helper only; the calling test is marked as failed but goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
QByteArray RandomPages() {
    QByteArray bytes(4096, '\0');
    QRandomGenerator generator(7);
    for (char& byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

TEST_F(DatabaseFileTest, EachWrongFileIsToldForWhatItIs) {
    const QString notKeo = QStringLiteral("暗号化されているか、KEO のデータベースではありません");
    const FileCase cases[] = {
        {"a text", [](const QString& p) { WriteBytes(p, "Dear evaluator,\nthis is a letter, not a database.\n"); },
         nullptr, 0, notKeo},
        // Whole pages of random bytes look like an encrypted database: the key is what is wrong, and
        // it is asked again, three times in all.
        {"pages of random bytes, with a password typed", [](const QString& p) { WriteBytes(p, RandomPages()); },
         nullptr, db::kPasswordAttempts, QStringLiteral("\nパスワードが違います。")},
        {"an encrypted database with another password in KEO_DB_PASSWORD",
         [](const QString& p) {
             db::Connection::Open(p, QStringLiteral("kagii"), db::Connection::Mode::CreateIfMissing).reset();
         },
         "wrong", 0, QStringLiteral("\nKEO_DB_PASSWORD のパスワードが違います。")},
        {"a text with KEO_DB_PASSWORD set",
         [](const QString& p) { WriteBytes(p, "Dear evaluator,\nthis is a letter, not a database.\n"); }, "kagii", 0,
         notKeo},
        {"a plain database with KEO_DB_PASSWORD set",
         [](const QString& p) { db::Connection::Open(p, QString(), db::Connection::Mode::CreateIfMissing).reset(); },
         "kagii", 0, QStringLiteral("このファイルは暗号化されていません")},
        {"an empty file", [](const QString& p) { WriteBytes(p, {}); }, nullptr, 0,
         QStringLiteral("データベースファイルが空（0 バイト）です")},
        {"an encrypted database with its password in KEO_DB_PASSWORD",
         [](const QString& p) {
             db::Connection::Open(p, QStringLiteral("kagii"), db::Connection::Mode::CreateIfMissing).reset();
         },
         "kagii", 0, QString()},
        {"a plain database",
         [](const QString& p) { db::Connection::Open(p, QString(), db::Connection::Mode::CreateIfMissing).reset(); },
         nullptr, 0, QString()},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        common::g_connection.reset();
        QFile::remove(Path());
        c.write(Path());
        const QByteArray before = Bytes();
        if (c.environmentPassword != nullptr) {
            qputenv("KEO_DB_PASSWORD", c.environmentPassword);
        } else {
            qunsetenv("KEO_DB_PASSWORD");
        }
        db::ForgetPassword();
        int asked = 0;
        db::SetPasswordPrompt([&asked](const QString&) {
            ++asked;
            return std::optional<QString>(QStringLiteral("typed"));
        });

        QString failure;
        try {
            app::OpenMainConnection();
        } catch (const Error& error) {
            failure = error.Message();
        }
        EXPECT_EQ(asked, c.asked);
        if (c.message.isEmpty()) {
            EXPECT_EQ(failure, QString());
            EXPECT_NE(common::g_connection, nullptr);
        } else {
            EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
            EXPECT_TRUE(failure.contains(Path())) << failure.toStdString();
            EXPECT_EQ(Bytes(), before);
        }
    }
}

}  // namespace
}  // namespace keo::test
