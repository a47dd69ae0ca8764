#pragma once

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Real faults for the file writers, undone when the object goes away.
namespace keo::test {

// Files of this process cannot grow beyond limit bytes: a write past it fails with EFBIG, as a
// full disk makes it fail. The signal that would end the process is ignored meanwhile.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Permissions hold for this thread meanwhile, root included: root's capability to override them is
// left out of the effective set and taken back afterwards.
class PermissionsEnforced {
  public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

  private:
    bool dropped_ = false;
};

// A folder without write permission that holds for root too; given back afterwards so that the
// folder can be removed.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  private:
    PermissionsEnforced enforced_;
    QString path_;
    QFile::Permissions old_;
};

// The names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& path);

QByteArray FileBytes(const QString& path);

}  // namespace keo::test
