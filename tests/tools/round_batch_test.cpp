// keo-batch status and round on the worked example: the grid and its JSON, closing, reopening and
// advancing a round, and what the command line refuses.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include <QFile>

#include "common/cp932.h"
#include "db/connection.h"
#include "support/tool_test.h"

namespace keo::test {
namespace {

class RoundBatchTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(Sample({"example", Database()}).exitCode, 0);
        // Evaluator 2 has not compared 経験 (11) in round 2; evaluator 3's 学歴 (12) misses a pair.
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Database(), QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement(
            QStringLiteral("DELETE FROM 一対比較 WHERE 評価者番号 = 2 AND 比較回数 = 2 AND 目的要因番号 = 11"));
        db->ExecuteStatement(QStringLiteral(
            "DELETE FROM 一対比較 WHERE 評価者番号 = 3 AND 比較回数 = 2 AND 目的要因番号 = 12 AND 比較表示順 = 1"));
        // The example is dated the day it is made; the test dates each evaluator's store.
        db->ExecuteStatement(QStringLiteral(
            "UPDATE 一対比較 SET 比較日付 = CASE 評価者番号 WHEN 1 THEN '2026/12/01' WHEN 2 THEN '2026/12/02' "
            "ELSE '2026/12/03' END"));
    }
    QString Database() const { return Home() + "/DB/KEO.db"; }
    void Exec(const QString& sql) {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Database(), QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement(sql);
    }
    QVariant Scalar(const QString& sql) {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Database(), QString(), db::Connection::Mode::OpenExisting);
        db::Rows rows = db->QueryRows(sql);
        return rows.AtEnd() ? QVariant() : rows.Value(0);
    }
};

TEST_F(RoundBatchTest, StatusPrintsTheGridAndItsJson) {
    const ToolRun status = Batch({"status", "--task", "1"});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_EQ(
        status.out.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{
            "課題 0001 リーダーの選任 第2回（受付中）", "評価者 0001リーダーの選任 0011経験 0012学歴 0013人望 0014年齢",
            "001 山田 太郎 済 済 済 済 済 （済 5 未 0 要再比較 0） 2026/12/01",
            "002 佐藤 花子 済 未 済 済 済 （済 4 未 1 要再比較 0） 2026/12/02",
            "003 鈴木 一郎 済 済 要再比較 済 済 （済 4 未 0 要再比較 1） 2026/12/03",
            "全体 評価者 3 名（済 13 未 1 要再比較 1）", "終了の判定: 評価結果が 2 人分以上ないため判定できません"}));

    const ToolRun json = Batch({"status", "--task", "1", "--round", "2", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(root.value("状態").toString(), QStringLiteral("受付中"));
    const QJsonArray evaluators = root.value("評価者").toArray();
    ASSERT_EQ(evaluators.size(), 3);
    const QJsonObject sato = evaluators[1].toObject();
    EXPECT_EQ(sato.value("評価者番号").toInt(), 2);
    EXPECT_EQ(sato.value("済").toArray(), (QJsonArray{1, 12, 13, 14}));
    EXPECT_EQ(sato.value("未").toArray(), (QJsonArray{11}));
    EXPECT_EQ(sato.value("要再比較").toArray(), QJsonArray());
    EXPECT_EQ(evaluators[2].toObject().value("要再比較").toArray(), (QJsonArray{12}));

    const ToolRun csv = Batch({"status", "--task", "1", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QString path = Home() + "/file/リーダーの選任_進捗.csv";
    EXPECT_EQ(csv.out.trimmed(), "CSV: " + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(common::FromCp932(file.readAll()).split(QStringLiteral("\r\n")),
              (QStringList{"評価者番号,評価者氏名,1,11,12,13,14,済,未,要再比較,最終登録日",
                           "1,\"山田 太郎\",済,済,済,済,済,5,0,0,2026/12/01",
                           "2,\"佐藤 花子\",済,未,済,済,済,4,1,0,2026/12/02",
                           "3,\"鈴木 一郎\",済,済,要再比較,済,済,4,0,1,2026/12/03", ""}));
}

TEST_F(RoundBatchTest, RoundClosesReopensAndAdvances) {
    const struct {
        QStringList arguments;
        QString out;
        QString state2;  // the state of round 2 after it
        int current;
    } steps[] = {
        {{"close"}, "課題 0001 の第2回を締切にしました", "締切", 2},
        {{"open"}, "課題 0001 の第2回を受付中にしました", "受付中", 2},
        {{"close", "--round", "1"}, "課題 0001 の第1回を締切にしました", "受付中", 2},
        {{"next"}, "課題 0001 の第2回を締切し、第3回を開始しました", "締切", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.arguments.join(u' ').toStdString());
        const ToolRun run = Batch(QStringList{"round", "--task", "1"} + step.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.trimmed(), step.out);
        EXPECT_EQ(Scalar("SELECT 状態 FROM 比較回 WHERE 課題番号 = 1 AND 比較回数 = 2").toString(), step.state2);
        EXPECT_EQ(Scalar("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 1").toInt(), step.current);
    }
    const ToolRun status = Batch({"status", "--task", "1"});
    EXPECT_TRUE(status.out.startsWith("課題 0001 リーダーの選任 第3回（受付中）")) << status.out.toStdString();
}

// The example's rounds 1 and 2 evaluated: every parent agrees and has not moved, so status says the
// rounds may stop and next --carry keeps every parent's comparisons for the evaluators who had them.
TEST_F(RoundBatchTest, StatusGivesTheStoppingVerdictAndNextCarriesWhatIsDone) {
    Exec("DELETE FROM 一対比較 WHERE 比較回数 = 2 AND 評価者番号 IN (2, 3)");
    Exec(
        "INSERT INTO 一対比較 SELECT 課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 2, "
        "比較日付, "
        "比較表示順, 比較値 FROM 一対比較 WHERE 比較回数 = 1 AND 評価者番号 IN (2, 3)");
    for (const QStringList& run : {QStringList{"--round", "1"}, QStringList{}}) {
        ASSERT_EQ(Batch(QStringList{"evaluate", "--task", "1", "--all"} + run).exitCode, 0);
    }
    const ToolRun json = Batch({"status", "--task", "1", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject verdict = QJsonDocument::fromJson(json.out.toUtf8()).object().value("終了の判定").toObject();
    const QJsonArray parents = verdict.value("親要因").toArray();
    ASSERT_EQ(parents.size(), 5);
    QStringList open;
    for (const QJsonValue value : parents) {
        const QJsonObject p = value.toObject();
        EXPECT_TRUE(p.value("S*").isDouble());
        EXPECT_TRUE(p.value("前回のS*").isDouble());
        if (!(p.value("合意").toBool() && p.value("安定").toBool())) {
            open << QString::number(p.value("親要因番号").toInt());
        }
    }
    EXPECT_EQ(verdict.value("終了してよい").toBool(), open.isEmpty());
    EXPECT_EQ(verdict.value("前回").toInt(), 1);
    const ToolRun text = Batch({"status", "--task", "1"});
    EXPECT_TRUE(text.out.contains(QStringLiteral("終了の判定: ") + verdict.value("判定").toString()))
        << text.out.toStdString();

    const ToolRun next = Batch({"round", "--task", "1", "next", "--carry"});
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QStringList lines = next.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("課題 0001 の第2回を締切し、第3回を開始しました"));
    const int carried = Scalar("SELECT COUNT(*) FROM 持ち越し WHERE 比較回数 = 3").toInt();
    EXPECT_EQ(carried, 5 - open.size());
    ASSERT_GT(carried, 0);  // evaluators 2 and 3 judged round 2 as round 1, evaluator 1 close to it
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("前回から持ち越した比較値: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("（3 名）"))) << lines[1].toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 3").toInt(),
              Scalar("SELECT COUNT(*) FROM 一対比較 WHERE 比較回数 = 2 AND 目的要因番号 IN (SELECT 目的要因番号 FROM "
                     "持ち越し WHERE 比較回数 = 3)")
                  .toInt());
    // Round 3 has no results yet: nothing can be analysed, and the line says why.
    const ToolRun empty = Batch({"round", "--task", "1", "next", "--carry"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out.split(u'\n', Qt::SkipEmptyParts).value(1),
              QStringLiteral("持ち越した比較値はありません（合意度を分析できません: "
                             "選択された課題、評価回数の評価結果が存在しません。）"));
    const ToolRun refused = Batch({"round", "--task", "1", "close", "--carry"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.split(u'\n').value(0), QStringLiteral("--carry は next と共に指定してください"));
}

TEST_F(RoundBatchTest, RefusalsSayWhyAndChangeNothing) {
    const struct {
        QStringList arguments;
        int exitCode;
        QString firstLine;
    } refused[] = {
        {{"round", "--task", "1"}, 2, "close、open、next のどれかを指定してください"},
        {{"round", "--task", "1", "shut"}, 2, "不明な操作です: shut（close、open、next のどれか）"},
        {{"round", "--task", "1", "close", "open"}, 2, "不明な引数です: open"},
        {{"round", "--task", "1", "--round", "4", "close"}, 1, "第4回はまだ始まっていません（現在は第2回です）。"},
        {{"round", "--task", "1", "--round", "1", "next"}, 1, "次の回へ進めるのは現在の回（第2回）だけです。"},
        {{"status", "--task", "1", "--csv", "--json"}, 2, "--csv と --json は同時に指定できません"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = Batch(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.split(u'\n').value(0), c.firstLine) << run.err.toStdString();
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM 比較回").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT 比較回数 FROM 課題 WHERE 課題番号 = 1").toInt(), 2);
}

}  // namespace
}  // namespace keo::test
