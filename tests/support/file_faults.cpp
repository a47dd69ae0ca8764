/*
 * Makes file writes fail for real by changing process limits, thread capabilities and folder
 * permissions, each put back by a destructor. Two helpers read a folder or file back for checking.
 */
#include "support/file_faults.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace keo::test {

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit reduced = old_;
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
    // privilege.
    reduced.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &reduced);
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes back before the handler, so SIGXFSZ stays ignored while the low limit holds.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

namespace {

constexpr __u32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool ChangeEffective(bool drop) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0 || (!drop && (data[0].permitted & kOverrides) == 0)) {
        return false;
    }
    if (drop) {
        // With nothing to drop, false keeps a nested guard from restoring what the outer one
        // dropped.
        if ((data[0].effective & kOverrides) == 0) {
            return false;
        }
        data[0].effective &= ~kOverrides;
    } else {
        data[0].effective |= data[0].permitted & kOverrides;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsEnforced::PermissionsEnforced() : dropped_(ChangeEffective(true)) {}

PermissionsEnforced::~PermissionsEnforced() {
    if (dropped_) {
        ChangeEffective(false);
    }
}

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path), old_(QFile::permissions(path)) {
    // enforced_ is declared first, so the override is already gone here and returns only after the
    // old permissions do; the thread must therefore own the folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    QFile::setPermissions(path_, old_);
}

QStringList FolderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives the same result as an empty one.
        return QByteArray();
    }
    return file.readAll();
}

}  // namespace keo::test
