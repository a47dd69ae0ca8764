#include "support/tool_test.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace keo::test {

ToolRun ToolTest::BatchOnTerminal(const QStringList& arguments) {
    QStringList words{QStringLiteral(KEO_TOOLS_DIR "/keo-batch"), QStringLiteral("--home"), Home()};
    words << arguments;
    for (QString& word : words) {
        word = QLatin1Char('\'') + word + QLatin1Char('\'');  // the test's own words hold no quote
    }
    return Tool(QStringLiteral("/usr/bin/script"),
                {QStringLiteral("-qec"), words.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
}

std::unique_ptr<QProcess> ToolTest::Start(const QString& program, const QStringList& arguments,
                                          const QStringList& settings) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    environment.remove(QStringLiteral("KEO_DB_PASSWORD"));
    // The programs see no printer of the machine: a CUPS queue named like KEO's PDF device would
    // otherwise take the documents that the tests expect from the built-in PDF writer.
    environment.insert(QStringLiteral("CUPS_SERVER"), folder_.path() + QStringLiteral("/no-cups.sock"));
    for (const QString& setting : settings) {
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    }
    process->setProcessEnvironment(environment);
    process->start(
        program.startsWith(QLatin1Char('/')) ? program : QStringLiteral(KEO_TOOLS_DIR) + QLatin1Char('/') + program,
        arguments);
    return process;
}

ToolRun ToolTest::Tool(const QString& program, const QStringList& arguments) {
    const std::unique_ptr<QProcess> started = Start(program, arguments);
    QProcess& process = *started;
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
