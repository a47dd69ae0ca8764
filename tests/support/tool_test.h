#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace keo::test {

// What a run of one of KEO's command-line programs gave.
struct ToolRun {
    int exitCode = -1;  // -1 when the program did not end normally
    QString out;
    QString err;
};

// The base of the tests that run keo-sample and keo-batch as programs: a temporary folder that
// is their home and settings folder (so the user's own settings never reach them), and Home(), a
// program folder below it.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    ToolRun Tool(const QString& program, const QStringList& arguments);
    // The program started in the temporary home and not yet waited for; settings are more
    // variables of its environment, "NAME=value".
    std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments,
                                    const QStringList& settings = {});
    // keo-batch on Home() with its standard streams on a terminal (script(1) gives it one); what
    // the terminal showed, both streams together, is in out.
    ToolRun BatchOnTerminal(const QStringList& arguments);
    ToolRun Sample(const QStringList& arguments) { return Tool(QStringLiteral("keo-sample"), arguments); }
    // keo-batch on Home().
    ToolRun Batch(const QStringList& arguments) {
        return Tool(QStringLiteral("keo-batch"), QStringList{QStringLiteral("--home"), Home()} + arguments);
    }

    QString Folder() const { return folder_.path(); }
    QString Home() const { return folder_.path() + QStringLiteral("/KEO"); }
    // The programs' settings file.
    QString SettingsPath() const { return folder_.path() + QStringLiteral("/config/KEO/KEO.ini"); }

  private:
    QTemporaryDir folder_;
};

// What a poppler tool (pdfinfo, pdftotext) prints for the arguments; a test failure when it cannot
// run or fails.
QString PopplerText(const QString& tool, const QStringList& arguments);

}  // namespace keo::test
