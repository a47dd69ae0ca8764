#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "platform/error.h"

namespace keo::platform {
namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString Folder() const { return folder_.path(); }
    QString LockPath() const { return folder_.path() + QStringLiteral("/DB/KEO.lock"); }

    // The text of the error that Acquire throws, or empty when it took the lock (then released).
    static QString Refusal(const QString& path) {
        try {
            InstanceLock::Acquire(path);
        } catch (const Error& error) {
            return error.Message();
        }
        return {};
    }

    // Starts the other program on the lock and waits until it holds it.
    void StartHolder(QProcess& holder) {
        holder.start(QStringLiteral(KEO_LOCK_HOLDER), {LockPath()});
        ASSERT_TRUE(holder.waitForStarted());
        ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
    }

  private:
    QTemporaryDir folder_;
};

TEST_F(InstanceLockTest, ALivingHolderRefusesOthersAndItsKillReleasesTheLock) {
    QProcess holder;
    StartHolder(holder);
    EXPECT_EQ(Refusal(LockPath()), SecondInstanceMessage());

    holder.kill();  // SIGKILL: nothing of the holder runs any more, no clean-up of its own
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
    // The file stays behind, as after any crash, and no longer stands in the way.
    EXPECT_TRUE(QFile::exists(LockPath()));
    std::unique_ptr<InstanceLock> lock;
    ASSERT_NO_THROW(lock = InstanceLock::Acquire(LockPath()));

    // Now this process is the holder, and the other program is the one refused.
    QProcess second;
    second.start(QStringLiteral(KEO_LOCK_HOLDER), {LockPath()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()).trimmed(), SecondInstanceMessage());
}

TEST_F(InstanceLockTest, ALockFileThatADeadRunLeftIsTakenOverWhateverItHolds) {
    struct Case {
        const char* label;
        QByteArray content;
        QFile::Permissions permissions;
    };
    const QFile::Permissions usual = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const Case cases[] = {
        {"an empty file", {}, usual},
        {"the number of a process that is gone", "999999999\nkeo\nlocalhost\n", usual},
        {"bytes that are no text", QByteArray("\x00\xff\x13\x80", 4), usual},
        {"a file its owner may not read or write", "123\n", {}},
        {"a file its owner may only read", "123\n", QFile::ReadOwner},
    };
    ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/DB")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(LockPath());
        {
            QFile file(LockPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.content), c.content.size());
        }
        ASSERT_TRUE(QFile::setPermissions(LockPath(), c.permissions));

        std::unique_ptr<InstanceLock> lock;
        ASSERT_NO_THROW(lock = InstanceLock::Acquire(LockPath()));
        // Taken for real: a second holder is refused while this one lives, and let in after it.
        EXPECT_EQ(Refusal(LockPath()), SecondInstanceMessage());
        lock.reset();
        EXPECT_EQ(Refusal(LockPath()), QString());
    }
}

TEST_F(InstanceLockTest, ALockFileThatCannotBeCreatedIsToldWithTheReason) {
    struct Case {
        const char* label;
        std::function<void(const QString& folder)> prepare;
        QString reason;
        bool needsPermissions;
    };
    const Case cases[] = {
        {"a file where the folder should be",
         [](const QString& folder) {
             QFile file(folder + QStringLiteral("/DB"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         QStringLiteral("フォルダの代わりに同じ名前のファイルがあります"), false},
        {"a folder in the lock file's place",
         [](const QString& folder) { ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/DB/KEO.lock"))); },
         QStringLiteral("同じ名前のフォルダがあります"), false},
        {"a folder without write permission",
         [](const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/DB")));
             ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/DB"), QFile::ReadOwner | QFile::ExeOwner));
         },
         QStringLiteral("書き込む権限がありません"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsPermissions && ::geteuid() == 0) {
            continue;  // permissions do not hold for the superuser
        }
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        c.prepare(folder.path());
        const QString lockPath = folder.path() + QStringLiteral("/DB/KEO.lock");
        const QString refusal = Refusal(lockPath);
        EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(lockPath))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.reason)) << refusal.toStdString();
        QFile::setPermissions(folder.path() + QStringLiteral("/DB"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace
}  // namespace keo::platform
