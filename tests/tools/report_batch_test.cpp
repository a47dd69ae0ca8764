#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <memory>

#include "db/connection.h"

#include "support/tool_test.h"

namespace keo::test {
namespace {

// keo-batch individual and report on the worked example, printing to the built-in PDF writer.
class ReportBatchTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(Tool("keo-sample", {"example", Home() + "/DB/KEO.db"}).exitCode, 0);
        QDir().mkpath(Home() + "/file");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEO_TEMPLATE_DIR "/message.txt"), Home() + "/file/message.txt"));
        // A PDF device name that no installed printer has: the built-in PDF writer answers to it.
        QSettings(SettingsPath(), QSettings::IniFormat).setValue("Printer/PdfDeviceName", QStringLiteral("KEO試験PDF"));
        const ToolRun evaluate = Batch({"evaluate", "--task", "1", "--all"});
        ASSERT_EQ(evaluate.exitCode, 0) << evaluate.err.toStdString();
        QDir(Home() + "/PDF").removeRecursively();
    }

    QStringList Pdfs() const { return QDir(Home() + "/PDF").entryList({"*.pdf"}, QDir::Files, QDir::Name); }
};

TEST_F(ReportBatchTest, IndividualAndReportPrintOneEvaluatorOrAll) {
    const ToolRun individual = Batch({"individual", "--task", "1", "--all"});
    ASSERT_EQ(individual.exitCode, 0) << individual.err.toStdString();
    EXPECT_EQ(individual.out.count("個人結果を KEO試験PDF に印刷しました"), 3) << individual.out.toStdString();
    EXPECT_EQ(Pdfs().size(), 3);  // one sheet each: the example fits on a page
    EXPECT_TRUE(Pdfs().first().contains("個人結果 0001 001"));
    // After each evaluator's line, the folder and the file it went to.
    QStringList expected;
    for (const QString& file : Pdfs()) {
        expected << QStringLiteral("出力先：") + QDir::toNativeSeparators(Home() + "/PDF") << file;
    }
    QStringList destinations = individual.out.split(u'\n', Qt::SkipEmptyParts);
    destinations.removeIf([](const QString& line) { return line.contains("に印刷しました"); });
    EXPECT_EQ(destinations, expected) << individual.out.toStdString();

    QDir(Home() + "/PDF").removeRecursively();
    const ToolRun report = Batch({"report", "--task", "1", "--evaluator", "2"});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(report.out.contains("評価者 002 佐藤 花子: 報告を KEO試験PDF に印刷しました"))
        << report.out.toStdString();
    // The cover letter and the table page in one file, in that order.
    ASSERT_EQ(Pdfs().size(), 1);
    EXPECT_TRUE(Pdfs().first().contains("報告作成 0001 002"));
    const QString file = Home() + "/PDF/" + Pdfs().first();
    EXPECT_EQ(PopplerText("pdfinfo", {file}).count(QRegularExpression("Pages:\\s+2\\n")), 1);
    EXPECT_TRUE(PopplerText("pdftotext", {"-f", "1", "-l", "1", file, "-"}).contains("佐藤 花子様"));
    EXPECT_TRUE(PopplerText("pdftotext", {"-f", "2", "-l", "2", file, "-"}).contains("最小値"));
}

TEST_F(ReportBatchTest, OnATerminalTheProgressStandsOnOneLineThatEachResultLineReplaces) {
    const ToolRun run = BatchOnTerminal({"individual", "--task", "1", "--all"});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QString eraseLine = QStringLiteral("\r\x1b[K");
    for (const char* evaluator : {"2 / 3 人目", "3 / 3 人目"}) {
        EXPECT_TRUE(run.out.contains(QStringLiteral("\r評価者 ") + QString::fromUtf8(evaluator)))
            << run.out.toStdString();
    }
    // Every line of the result starts on a cleared line, so no progress text is left in front.
    EXPECT_TRUE(run.out.contains(eraseLine + QStringLiteral("評価者 001 山田 太郎: 個人結果を")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("ページ評価者"))) << run.out.toStdString();

    // Not on a terminal (the other tests), no progress at all.
    const ToolRun plain = Batch({"individual", "--task", "1", "--all"});
    EXPECT_FALSE(plain.err.contains(QStringLiteral("人目"))) << plain.err.toStdString();
}

TEST_F(ReportBatchTest, EvaluatorWithoutResultsIsReportedAndTheOthersPrinted) {
    {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement("DELETE FROM 評価結果 WHERE 評価者番号 = 3");
    }
    for (const char* subcommand : {"individual", "report"}) {
        SCOPED_TRACE(subcommand);
        QDir(Home() + "/PDF").removeRecursively();
        const ToolRun run = Batch({subcommand, "--task", "1", "--all"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("評価者:3:鈴木 一郎は評価結果に存在しません")) << run.err.toStdString();
        EXPECT_EQ(run.out.count("に印刷しました"), 2) << run.out.toStdString();
        EXPECT_FALSE(Pdfs().isEmpty());
    }
    const ToolRun usage = Batch({"report", "--task", "1"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains("--evaluator か --all")) << usage.err.toStdString();
}

}  // namespace
}  // namespace keo::test
