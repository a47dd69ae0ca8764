#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <memory>

// Files written whole: the bytes go to a temporary file in the target's folder, and only the last
// step renames it over the target. A failure at any step throws keo::Error naming the file and the
// reason; the old file then stays as it was and no temporary file is left behind.
namespace keo::platform {

class FileWriter {
  public:
    // Opens the temporary file beside path. kind names the file in messages ("CSVファイル").
    explicit FileWriter(const QString& path, const QString& kind = QStringLiteral("ファイル"));
    // Without Commit() the temporary file is removed and the target is left untouched.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Appends bytes; throws at the first write that fails.
    void Write(QByteArrayView bytes);

    // For writers that take a device (QPdfWriter). Its writes go straight to the temporary file;
    // a failed one is remembered and reported by Finish().
    QIODevice& Device();

    // Puts everything written on the disk and checks it. After it only the rename can fail, so a
    // caller can store what the file describes between Finish() and Commit().
    void Finish();

    // Finish() when not done yet, then renames the temporary file over the target.
    void Commit();

    // Drops the temporary file; the target stays as it was. Nothing can be written afterwards.
    void Discard();

    const QString& Path() const { return path_; }

  private:
    class Target;

    [[noreturn]] void Fail(int errorNumber, const QString& qtReason);

    QString path_;
    QString kind_;
    std::unique_ptr<Target> target_;
    bool finished_ = false;
};

// The whole content at once: FileWriter, Write, Commit.
void WriteFileWhole(const QString& path, QByteArrayView content, const QString& kind = QStringLiteral("ファイル"));

// The reason of a failed file operation in the user's words, from the error number of the system
// call; fallback (the library's own text) when the number says nothing more useful.
QString FileErrorReason(int errorNumber, const QString& fallback);

}  // namespace keo::platform
