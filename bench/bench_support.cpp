#include "bench_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

namespace keo::bench {

bool RunTool(const QString& toolsFolder, const QString& program, const QStringList& arguments,
             const QString& configHome) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", configHome);
    environment.remove("KEO_DB_PASSWORD");
    environment.remove("KEO_DB_URL");
    process.setProcessEnvironment(environment);
    process.start(toolsFolder + "/" + program, arguments);
    // Making and evaluating the largest synthetic task takes minutes on a slow machine.
    if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

}  // namespace keo::bench
