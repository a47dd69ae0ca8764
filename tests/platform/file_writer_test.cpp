/*
 * Exercises a writer that collects new content apart from the target file and puts it in place
 * only at the commit. Each test starts with an old file alone in a temporary folder, then writes,
 * ends or disturbs a writer, and looks at the bytes of the target and at the folder's entries. The
 * rule being checked is all or nothing: after a commit the new content is there whole, and in the
 * other cases the old file stays and no extra file is left. The fault cases also check the message
 * of the Error, which has to name the file and the reason.
 */
#include "platform/file_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/error.h"
#include "support/file_faults.h"

namespace keo::platform {
namespace {

using test::FileBytes;
using test::FolderEntries;

const QByteArray kOld = "old content\r\n";

class FileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // folder and the old file being there.
        ASSERT_TRUE(dir_.isValid());
        QFile file(Target());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(kOld), kOld.size());
    }

    QString Folder() const { return dir_.path(); }
    QString Target() const { return dir_.filePath(QStringLiteral("結果.csv")); }

    // The old file is whole and nothing else is in the folder.
    void ExpectOldFileAlone() {
        EXPECT_EQ(FileBytes(Target()), kOld);
        EXPECT_EQ(FolderEntries(Folder()), QStringList{QStringLiteral("結果.csv")});
    }

    QTemporaryDir dir_;
};

TEST_F(FileWriterTest, ReplacesTheOldFileWithEverythingWritten) {
    FileWriter writer(Target());
    writer.Write("a,b\r\n");
    // Bytes written directly to the device and bytes passed to Write go to the same content in the
    // order of the calls. The 5 is the length of "c,d" with its line end.
    ASSERT_EQ(writer.Device().write("c,d\r\n"), 5);
    writer.Write(QByteArray(100000, 'x'));
    EXPECT_EQ(FileBytes(Target()), kOld);  // nothing shows before the commit
    writer.Commit();

    EXPECT_EQ(FileBytes(Target()), "a,b\r\nc,d\r\n" + QByteArray(100000, 'x'));
    EXPECT_EQ(FolderEntries(Folder()), QStringList{QStringLiteral("結果.csv")});

    // Empty content is a valid replacement: the target becomes a file of 0 bytes and is not
    // removed or left as it was.
    WriteFileWhole(Target(), "");
    EXPECT_TRUE(QFile::exists(Target()));
    EXPECT_EQ(FileBytes(Target()), QByteArray());
}

TEST_F(FileWriterTest, AWriterThatIsNotCommittedLeavesTheOldFile) {
    const struct {
        const char* name;
        std::function<void(FileWriter&)> end;
    } cases[] = {
        {"dropped", [](FileWriter&) {}},
        {"discarded", [](FileWriter& writer) { writer.Discard(); }},
        {"finished only", [](FileWriter& writer) { writer.Finish(); }},
    };
    // Finish alone does not replace the target; that takes a Commit. The inner block matters,
    // because the writer's destructor has to run before the folder is checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FileWriter writer(Target());
            writer.Write("new");
            c.end(writer);
        }
        ExpectOldFileAlone();
    }
}

TEST_F(FileWriterTest, AWriteAfterTheEndIsRefused) {
    FileWriter writer(Target());
    // Discard is final: neither more content nor a commit is accepted afterwards, and both are
    // refused with an exception.
    writer.Discard();
    EXPECT_THROW(writer.Write("x"), Error);
    EXPECT_THROW(writer.Commit(), Error);
    ExpectOldFileAlone();
}

// Each fault is real: the system call fails, and the writer must say so with the file's name and
// the reason, keep the old file and leave no temporary file.
TEST_F(FileWriterTest, AFailedStepIsAnErrorAndTheOldFileStays) {
    const QString subfolder = dir_.filePath(QStringLiteral("sub"));
    const struct {
        const char* name;
        QString reason;
        std::function<void(const QString& target)> run;
    } cases[] = {
        {"file too large, small writes that a buffer would hold until the commit",
         QStringLiteral("ファイルの大きさが上限を超えます"),
         [](const QString& target) {
             // The limit is declared before the writer and so is lifted after the writer is gone.
             // 10 writes of 1000 bytes make 10000, above 4096, while each single write is below
             // it. The case accepts the error from a write or from the commit.
             const test::FileSizeLimit limit(4096);
             FileWriter writer(target, QStringLiteral("CSVファイル"));
             for (int i = 0; i < 10; ++i) {
                 writer.Write(QByteArray(1000, 'x'));
             }
             writer.Commit();
         }},
        {"file too large, many writes", QStringLiteral("ファイルの大きさが上限を超えます"),
         [](const QString& target) {
             const test::FileSizeLimit limit(4096);
             WriteFileWhole(target, QByteArray(100000, 'x'), QStringLiteral("CSVファイル"));
         }},
        {"file too large through the device, told at the finish", QStringLiteral("ファイルの大きさが上限を超えます"),
         [](const QString& target) {
             const test::FileSizeLimit limit(4096);
             FileWriter writer(target, QStringLiteral("CSVファイル"));
             // 1000 × 100 bytes go well past the limit, and the results of the device's writes are
             // ignored here. The writer has to remember the failure and report it at Finish.
             for (int i = 0; i < 1000; ++i) {
                 writer.Device().write(QByteArray(100, 'x'));  // the way QPdfWriter writes: unchecked
             }
             writer.Finish();
         }},
        {"folder without write permission", QStringLiteral("書き込む権限がありません"),
         [](const QString& target) {
             const test::ReadOnlyFolder readOnly(QFileInfo(target).path());
             WriteFileWhole(target, "new", QStringLiteral("CSVファイル"));
         }},
        {"old file without write permission", QStringLiteral("書き込む権限がありません"),
         [](const QString& target) {
             const test::PermissionsEnforced enforced;
             const QFile::Permissions old = QFile::permissions(target);
             QFile::setPermissions(target, QFile::ReadOwner);
             // The old permissions are restored on both ways out, since the cases share one target
             // file. The exception is passed on because the loop below reads its message.
             try {
                 WriteFileWhole(target, "new", QStringLiteral("CSVファイル"));
             } catch (...) {
                 QFile::setPermissions(target, old);
                 throw;
             }
             QFile::setPermissions(target, old);
         }},
        {"rename refused after the finish", QStringLiteral("フォルダ"),
         [&](const QString& target) {
             FileWriter writer(target, QStringLiteral("CSVファイル"));
             writer.Write("new");
             writer.Finish();
             // Between the finish and the rename the target becomes a folder that is not empty.
             QFile::rename(target, target + ".keep");
             QDir().mkpath(target + "/inside");
             try {
                 writer.Commit();
             } catch (...) {
                 // The old file is moved back before the exception goes on, because
                 // ExpectOldFileAlone runs after each case and expects the target to be in place.
                 QDir(target).removeRecursively();
                 QFile::rename(target + ".keep", target);
                 throw;
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        // If a case throws nothing, the message stays empty and the check of its beginning fails,
        // so a missing error is noticed as well.
        try {
            c.run(Target());
        } catch (const Error& error) {
            message = error.Message();
        }
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("CSVファイル「%1」に書き込めません（").arg(QDir::toNativeSeparators(Target()))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        ExpectOldFileAlone();
    }
}

TEST_F(FileWriterTest, AFileThatCannotBeOpenedIsNamedWithItsReason) {
    const struct {
        const char* name;
        QString path;
        QString reason;
    } cases[] = {
        {"missing folder", dir_.filePath(QStringLiteral("無い/結果.csv")), QStringLiteral("フォルダがありません")},
        {"a folder of that name", dir_.path(), QStringLiteral("同じ名前のフォルダがあります")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        try {
            // The error has to come from the constructor, before anything is written. No label is
            // passed here, so the message begins with the general word ファイル and not with CSVファイル
            // as in the cases above.
            FileWriter writer(c.path);
        } catch (const Error& error) {
            message = error.Message();
        }
        EXPECT_EQ(
            message,
            QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(QDir::toNativeSeparators(c.path), c.reason));
        // The failed attempts concern other paths, yet they must not leave anything in the folder
        // or touch the file that is there.
        ExpectOldFileAlone();
    }
}

}  // namespace
}  // namespace keo::platform
