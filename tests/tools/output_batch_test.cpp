#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/cp932.h"

#include "support/tool_test.h"

namespace keo::test {
namespace {

// keo-batch final and analysis on the worked example, in a temporary program folder.
class OutputBatchTest : public ToolTest {};

TEST_F(OutputBatchTest, FinalWritesCoefficientsAndCsvOfTheCurrentRound) {
    ASSERT_EQ(Tool("keo-sample", {"example", Home() + "/DB/KEO.db"}).exitCode, 0);
    ASSERT_EQ(Batch({"evaluate", "--task", "1", "--all"}).exitCode, 0);

    const ToolRun final = Batch({"final", "--task", "1"});
    ASSERT_EQ(final.exitCode, 0) << final.err.toStdString();
    const QStringList lines = final.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QString csvPath = Home() + QStringLiteral("/file/リーダーの選任.csv");
    EXPECT_EQ(lines[3], "CSV: " + csvPath);

    QFile file(csvPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList csv = common::FromCp932(file.readAll()).split("\r\n");
    ASSERT_EQ(csv.size(), 3);  // two lines, each ended by CR LF
    EXPECT_EQ(csv[0], QStringLiteral("\"要因名\",\"候補者Ａ\",\"候補者Ｂ\",\"候補者Ｃ\""));
    // Each coefficient line of the output matches the file: "要因 0021 候補者Ａ: 0.8716".
    const QStringList values = csv[1].split(',');
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0], QStringLiteral("\"係数\""));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].endsWith(": " + values[i + 1])) << lines[i].toStdString();
    }

    const ToolRun unknownPrinter = Batch({"analysis", "--task", "1", "--printer", "no such printer"});
    EXPECT_EQ(unknownPrinter.exitCode, 1);
    EXPECT_TRUE(unknownPrinter.err.contains(QStringLiteral("プリンタ「no such printer」はありません")));
    const ToolRun unknownTask = Batch({"final", "--task", "9"});
    EXPECT_EQ(unknownTask.exitCode, 1);
    EXPECT_TRUE(unknownTask.err.contains(QStringLiteral("課題 9 は登録されていません")));
}

// Results of fewer evaluators than assigned: final goes on with them and names the others in a
// warning line. A CSV that cannot be written is an error with exit code 1 and no CSV line.
TEST_F(OutputBatchTest, FinalWarnsOfMissingEvaluatorsAndFailsOnAFileItCannotWrite) {
    ASSERT_EQ(Tool("keo-sample", {"example", Home() + "/DB/KEO.db"}).exitCode, 0);
    ASSERT_EQ(Batch({"evaluate", "--task", "1", "--evaluator", "2"}).exitCode, 0);

    const ToolRun final = Batch({"final", "--task", "1"});
    ASSERT_EQ(final.exitCode, 0) << final.err.toStdString();
    EXPECT_TRUE(final.err.contains(QStringLiteral("1:山田 太郎、3:鈴木 一郎"))) << final.err.toStdString();
    EXPECT_FALSE(final.err.contains(QStringLiteral("佐藤")));
    const QString csvPath = Home() + QStringLiteral("/file/リーダーの選任.csv");
    EXPECT_TRUE(final.out.contains("CSV: " + csvPath));

    ASSERT_TRUE(QFile::remove(csvPath));
    ASSERT_TRUE(QDir().mkpath(csvPath + "/inside"));
    const ToolRun refused = Batch({"final", "--task", "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("CSVファイル「%1」に書き込めません").arg(csvPath)))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("CSV:"));
}

}  // namespace
}  // namespace keo::test
