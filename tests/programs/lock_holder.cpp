// keo_test_lock_holder LOCKFILE: takes KEO's instance lock on LOCKFILE, says "locked" on stdout and
// then waits, holding it, until it is killed. The lock tests run it as the other program.
#include <cstdio>
#include <memory>

#include <QString>

#include "platform/error.h"
#include "platform/instance_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keo_test_lock_holder LOCKFILE\n");
        return 2;
    }
    std::unique_ptr<keo::platform::InstanceLock> lock;
    try {
        lock = keo::platform::InstanceLock::Acquire(QString::fromLocal8Bit(argv[1]));
    } catch (const keo::Error& error) {
        std::fprintf(stderr, "%s\n", error.Message().toUtf8().constData());
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    // Until stdin ends or the process is killed.
    while (std::getchar() != EOF) {
    }
    return 0;
}
