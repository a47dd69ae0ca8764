#include "support/tool_test.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace keo::test {

ToolRun ToolTest::Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    environment.remove(QStringLiteral("KEO_DB_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KEO_TOOLS_DIR) + QLatin1Char('/') + program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QString PopplerText(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/") + tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace keo::test
