#include <QFile>

#include "db/connection.h"
#include "support/fixture.h"
#include "support/tool_test.h"

namespace keo::test {
namespace {

// keo-sample and keo-batch on the test server (--db), and keo-batch copy between the engines.
class ServerToolsTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        url_ = CreateServerSchema(&schema_);
        ASSERT_FALSE(url_.isEmpty());
        second_ = CreateServerSchema(&secondSchema_);
        ASSERT_FALSE(second_.isEmpty());
    }
    void TearDown() override {
        for (const QString& schema : {schema_, secondSchema_}) {
            if (!schema.isEmpty()) {
                DropServerSchema(schema);
            }
        }
    }

    // Every table's rows as text, ordered, so that two databases compare whole.
    static QStringList Contents(const QString& location) {
        auto db = db::Connection::OpenLocation(location, QString(), db::Connection::Mode::OpenExisting);
        QStringList lines;
        for (const char* sql :
             {"SELECT 要因番号, 要因区分, 要因名 FROM 要因 ORDER BY 1",
              "SELECT 課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済 FROM 要因構成 ORDER BY 1, 2, 3",
              "SELECT 評価者番号, 目的要因番号, 比較表示順, 比較値, 比較日付 FROM 一対比較 ORDER BY 1, 2, 3",
              "SELECT 評価者番号, 親要因番号, 子要因番号, レベル, 評価値, 総合評価値 FROM 評価結果 "
              "ORDER BY 1, 4, 2, 3"}) {
            db::Rows rows = db->QueryRows(QString::fromUtf8(sql));
            for (; !rows.AtEnd(); rows.MoveNext()) {
                QStringList cells;
                for (int c = 0; c < rows.Columns().size(); ++c) {
                    const QVariant value = rows.Value(c);
                    cells << QString::fromLatin1(value.typeName() ? value.typeName() : "null") + u':' +
                                 value.toString();
                }
                lines << cells.join(u'|');
            }
        }
        return lines;
    }

    QString url_;
    QString second_;
    QString schema_;
    QString secondSchema_;
};

TEST_F(ServerToolsTest, ASampleOnTheServerIsEvaluatedAndCopiedToAFileAndBackWhole) {
    ToolRun run =
        Sample({"synthetic", "--db", url_, "--levels", "2", "--branching", "3", "--evaluators", "4", "--rounds", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = Tool("keo-batch", {"--db", url_, "evaluate", "--task", "1", "--all"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList onServer = Contents(url_);
    ASSERT_TRUE(onServer.join(u'\n').contains(QStringLiteral("|qlonglong:2|")));  // overall rows are there

    const QString file = Folder() + "/archive.db";
    run = Tool("keo-batch", {"copy", "--from", url_, "--to", file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("評価結果: "))) << run.out.toStdString();
    EXPECT_EQ(Contents(file), onServer);

    run = Tool("keo-batch", {"copy", "--from", file, "--to", second_});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Contents(second_), onServer);
}

TEST_F(ServerToolsTest, ACopyOntoADatabaseThatHoldsRowsIsRefusedAndChangesNothing) {
    ASSERT_EQ(Sample({"example", "--db", url_}).exitCode, 0);
    ASSERT_EQ(Sample({"synthetic", "--db", second_, "--levels", "1", "--branching", "2", "--evaluators", "1",
                      "--rounds", "1"})
                  .exitCode,
              0);
    const QStringList before = Contents(second_);
    ToolRun run = Tool("keo-batch", {"copy", "--from", url_, "--to", second_});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("空ではありません"))) << run.err.toStdString();
    EXPECT_EQ(Contents(second_), before);

    // A sample is not written over data either, and a URL with a password is refused as it stands.
    run = Sample({"example", "--db", url_});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("空ではありません"))) << run.err.toStdString();
    run = Tool("keo-batch", {"--db", "postgresql://keo:secret@localhost/keo", "final", "--task", "1"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("パスワードは書けません"))) << run.err.toStdString();

    // A copy that fails leaves no new file behind.
    const QString file = Folder() + "/new.db";
    run = Tool("keo-batch", {"copy", "--from", Folder() + "/missing.db", "--to", file});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
}  // namespace keo::test
