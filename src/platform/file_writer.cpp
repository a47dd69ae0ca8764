#include "platform/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace keo::platform {

// The temporary file behind a device of its own, so that the error number of a failed write is
// kept at the moment it happens, whoever writes. QSaveFile is opened unbuffered: a buffered one
// would fail only in the flush of commit(), which Qt 6.4 does not report.
class FileWriter::Target : public QIODevice {
  public:
    explicit Target(const QString& path) : file(path) {}
    ~Target() override { close(); }

    bool isSequential() const override { return true; }

    QSaveFile file;
    bool failed = false;
    int failedErrorNumber = 0;
    QString failedReason;

  protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 length) override {
        if (failed) {
            return -1;
        }
        errno = 0;
        const qint64 written = file.write(data, length);
        if (written != length) {
            failedErrorNumber = errno;
            failedReason = file.errorString();
            failed = true;
            return -1;
        }
        return written;
    }
};

FileWriter::FileWriter(const QString& path, const QString& kind)
    : path_(path), kind_(kind), target_(std::make_unique<Target>(path)) {
    const QFileInfo info(path);
    if (info.isDir()) {
        Fail(EISDIR, QString());
    }
    // A file that may not be written is not replaced either, although the folder would allow the
    // rename. The effective rights decide, as they do for the writes.
    if (info.exists() && faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0 &&
        errno == EACCES) {
        Fail(EACCES, QString());
    }
    errno = 0;
    if (!target_->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Fail(errno, target_->file.errorString());
    }
    target_->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

FileWriter::~FileWriter() = default;

void FileWriter::Write(QByteArrayView bytes) {
    if (!target_ || finished_) {
        throw Error(QStringLiteral("%1「%2」はすでに閉じています。").arg(kind_, QDir::toNativeSeparators(path_)));
    }
    if (target_->write(bytes.data(), bytes.size()) != bytes.size()) {
        Fail(target_->failedErrorNumber, target_->failedReason);
    }
}

QIODevice& FileWriter::Device() {
    if (!target_) {
        throw Error(QStringLiteral("%1「%2」はすでに閉じています。").arg(kind_, QDir::toNativeSeparators(path_)));
    }
    return *target_;
}

void FileWriter::Finish() {
    if (finished_) {
        return;
    }
    if (!target_) {
        throw Error(QStringLiteral("%1「%2」はすでに閉じています。").arg(kind_, QDir::toNativeSeparators(path_)));
    }
    if (target_->failed) {
        Fail(target_->failedErrorNumber, target_->failedReason);
    }
    errno = 0;
    if (!target_->file.flush() || target_->file.error() != QFileDevice::NoError) {
        Fail(errno, target_->file.errorString());
    }
    // Some file systems report a full disk only when the data reaches it.
    errno = 0;
    if (::fsync(target_->file.handle()) != 0) {
        Fail(errno, QString());
    }
    finished_ = true;
}

void FileWriter::Commit() {
    Finish();
    target_->close();
    errno = 0;
    if (!target_->file.commit()) {
        Fail(errno, target_->file.errorString());
    }
    target_.reset();
}

void FileWriter::Discard() {
    target_.reset();  // QSaveFile removes an uncommitted temporary file when it is destroyed
}

void FileWriter::Fail(int errorNumber, const QString& qtReason) {
    target_.reset();
    throw Error(QStringLiteral("%1「%2」に書き込めません（%3）。")
                    .arg(kind_, QDir::toNativeSeparators(path_), FileErrorReason(errorNumber, qtReason)));
}

void WriteFileWhole(const QString& path, QByteArrayView content, const QString& kind) {
    FileWriter writer(path, kind);
    writer.Write(content);
    writer.Commit();
}

QString FileErrorReason(int errorNumber, const QString& fallback) {
    switch (errorNumber) {
        case ENOSPC:
            return QStringLiteral("ディスクの空き容量が足りません");
        case EDQUOT:
            return QStringLiteral("ディスクの使用量が上限に達しています");
        case EFBIG:
            return QStringLiteral("ファイルの大きさが上限を超えます");
        case EACCES:
        case EPERM:
            return QStringLiteral("書き込む権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOENT:
            return QStringLiteral("フォルダがありません");
        case EISDIR:
            return QStringLiteral("同じ名前のフォルダがあります");
        case EIO:
            return QStringLiteral("入出力エラーが起きました");
        default:
            break;
    }
    if (!fallback.isEmpty()) {
        return fallback;
    }
    return errorNumber != 0 ? QString::fromLocal8Bit(strerror(errorNumber)) : QStringLiteral("原因不明のエラー");
}

}  // namespace keo::platform
