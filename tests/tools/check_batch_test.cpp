#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "db/connection.h"

#include "support/tool_test.h"

namespace keo::test {
namespace {

// keo-batch check on the worked example, with evaluator 1's round 2 matrices of 経験 made
// consistent and of the criteria given one judgment the wrong way round.
class CheckBatchTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        // Must come first: the connection below is opened with OpenExisting, and a fatal failure
        // here keeps the test body from running.
        ASSERT_EQ(Sample({"example", Home() + "/DB/KEO.db"}).exitCode, 0);
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        // Values are the upper triangle row by row, stored at 比較表示順 counted from 1. With four
        // factors the pairs run 1-2, 1-3, 1-4, 2-3, 2-4, 3-4, so 0.25 at index 2 goes to position
        // 3, 経験 against 年齢.
        auto set = [&](qint32 objective, const std::vector<float>& values) {
            for (std::size_t p = 0; p < values.size(); ++p) {
                db->ExecuteStatement(
                    "UPDATE 一対比較 SET 比較値 = ? WHERE 課題番号 = 1 AND 評価者番号 = 1 AND 比較回数 = 2 AND "
                    "目的要因番号 = ? AND 比較表示順 = ?",
                    {QVariant::fromValue(values[p]), objective, static_cast<int>(p + 1)});
            }
        };
        // Weights 4, 2, 2, 1 of 経験, 学歴, 人望, 年齢, with 経験 over 年齢 entered as 1/4.
        set(1, {2, 2, 0.25f, 1, 2, 2});
        set(11, {2, 4, 2});
    }
};

TEST_F(CheckBatchTest, PrintsEachObjectiveFactorWithTheJudgmentsToReconsider) {
    const ToolRun run = Batch({"check", "--task", "1", "--evaluator", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6) << run.out.toStdString();
    // λmax, CI and the values worked out apart from KEO for this matrix.
    EXPECT_EQ(lines[0],
              "目的要因 0001 リーダーの選任: λmax 5.0869、CI 0.3623、評価計算: "
              "不整合として通知されます（全体的に不整合）、整合比 CR 0.4097（標準的な尺度、0.10 以下が目安）");
    // The wrong judgment first, with the value the other five imply; then the two pairs whose
    // change lowers CI equally, in factor order.
    EXPECT_EQ(lines[1], "  見直し候補 1: 0011 経験 と 0014 年齢 1/4 → 4（変更後の CI 0.0000）");
    EXPECT_EQ(lines[2], "  見直し候補 2: 0011 経験 と 0012 学歴 2 → 1/2（変更後の CI 0.2681）");
    EXPECT_EQ(lines[3], "  見直し候補 3: 0011 経験 と 0013 人望 2 → 1/2（変更後の CI 0.2681）");
    EXPECT_EQ(lines[4],
              "目的要因 0011 経験: λmax 3.0000、CI 0.0000、評価計算: 通知されません、整合比 CR 0.0000"
              "（標準的な尺度、0.10 以下が目安）");
    EXPECT_EQ(lines[5], "  見直し候補: なし");
    // Every objective factor in ascending number.
    QStringList objectives;
    for (const QString& line : lines.filter("目的要因 ")) {
        objectives << line.section(':', 0, 0);
    }
    EXPECT_EQ(objectives, (QStringList{"目的要因 0001 リーダーの選任", "目的要因 0011 経験", "目的要因 0012 学歴",
                                       "目的要因 0013 人望", "目的要因 0014 年齢"}));
}

// The same figures for a program to read: unrounded, the judgments to reconsider by factor number.
TEST_F(CheckBatchTest, JsonHoldsTheFiguresOfEachObjectiveFactor) {
    const ToolRun run = Batch({"check", "--task=1", "--evaluator=1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_EQ(document["round"].toInt(), 2);
    EXPECT_EQ(document["name"].toString(), QStringLiteral("山田 太郎"));
    const QJsonArray objectives = document["objectives"].toArray();
    ASSERT_EQ(objectives.size(), 5);
    const QJsonObject criteria = objectives[0].toObject();
    EXPECT_EQ(criteria["factor"].toInt(), 1);
    EXPECT_EQ(criteria["name"].toString(), QStringLiteral("リーダーの選任"));
    EXPECT_NEAR(criteria["lambdaMax"].toDouble(), 5.0869, 5e-5);
    EXPECT_NEAR(criteria["ci"].toDouble(), 0.3623, 5e-5);
    EXPECT_NEAR(criteria["cr"].toDouble(), 0.4097, 5e-5);  // CI / 0.8842
    EXPECT_EQ(criteria["verdict"].toString(), QStringLiteral("不整合として通知されます（全体的に不整合）"));
    const QJsonArray reconsider = criteria["reconsider"].toArray();
    ASSERT_EQ(reconsider.size(), 3);
    const QJsonObject first = reconsider[0].toObject();
    EXPECT_EQ(first["factors"].toArray(), (QJsonArray{11, 14}));
    EXPECT_EQ(first["names"].toArray(), (QJsonArray{QStringLiteral("経験"), QStringLiteral("年齢")}));
    EXPECT_DOUBLE_EQ(first["judged"].toDouble(), 0.25);
    EXPECT_EQ(first["judgedText"].toString(), "1/4");
    // The value the other five judgments imply, which makes the matrix consistent.
    EXPECT_EQ(first["suggestedText"].toString(), "4");
    EXPECT_NEAR(first["ciWith"].toDouble(), 0.0, 5e-5);
    const QJsonObject experience = objectives[1].toObject();
    EXPECT_EQ(experience["factor"].toInt(), 11);
    EXPECT_TRUE(experience["reconsider"].toArray().isEmpty());
}

// The wrong judgment left open instead (no row for 経験 over 年齢, as 比較値設定 stores an open
// pair): the five given are consistent, so Harker's matrix has λmax 4 and CI 0 exactly.
TEST_F(CheckBatchTest, AnOpenPairIsCountedAndTheFiguresAreThoseOfTheJudgmentsGiven) {
    {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement(
            "DELETE FROM 一対比較 WHERE 課題番号 = 1 AND 評価者番号 = 1 AND 比較回数 = 2 AND 目的要因番号 = 1 AND "
            "比較表示順 = 3");
    }
    const ToolRun run = Batch({"check", "--task", "1", "--evaluator", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0],
              "目的要因 0001 リーダーの選任: λmax 4.0000、CI 0.0000、評価計算: 通知されません、整合比 CR 0.0000"
              "（標準的な尺度、0.10 以下が目安）、未設定（わからない）の比較 1 組");
    EXPECT_EQ(lines[1], "  見直し候補: なし");
    const ToolRun json = Batch({"check", "--task=1", "--evaluator=1", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray objectives = QJsonDocument::fromJson(json.out.toUtf8()).object()["objectives"].toArray();
    ASSERT_EQ(objectives.size(), 5);
    EXPECT_EQ(objectives[0].toObject()["openPairs"].toInt(), 1);
    EXPECT_NEAR(objectives[0].toObject()["lambdaMax"].toDouble(), 4.0, 1e-12);
    EXPECT_EQ(objectives[1].toObject()["openPairs"].toInt(), 0);
}

// A whole run over an evaluator who left two criteria pairs open (経験–年齢 and 学歴–年齢, stored by
// their places 3 and 5): evaluate writes the weights of Harker's matrix of the four judgments
// given, worked out apart from KEO (1, 0.191343, 0.430218, 0.081479), and final and consensus go
// on through them.
TEST_F(CheckBatchTest, ARunOverPairsLeftOpenWritesHarkersWeightsAndTheOutputsFollow) {
    {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement("UPDATE 課題 SET 未設定許可 = 1");
        db->ExecuteStatement(
            "UPDATE 一対比較 SET 比較値 = CASE 比較表示順 WHEN 1 THEN 4 WHEN 2 THEN 3 WHEN 4 THEN ? ELSE 5 END WHERE "
            "課題番号 = 1 AND 評価者番号 = 1 AND 比較回数 = 2 AND 目的要因番号 = 1",
            {QVariant::fromValue(1.0f / 3)});
        db->ExecuteStatement(
            "DELETE FROM 一対比較 WHERE 課題番号 = 1 AND 評価者番号 = 1 AND 比較回数 = 2 AND 目的要因番号 = 1 AND "
            "比較表示順 IN (3, 5)");
    }
    const ToolRun run = Batch({"evaluate", "--task", "1", "--all"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        db::Rows rows = db->QueryRows(
            "SELECT 子要因番号, 評価値 FROM 評価結果 WHERE 課題番号 = 1 AND 評価者番号 = 1 AND 比較回数 = 2 AND "
            "親要因番号 = 1 AND レベル = 0 ORDER BY 子要因番号");
        const double expected[] = {1, 0.1913429683296, 0.430217629036077, 0.0814787010983097};
        int k = 0;
        for (; !rows.AtEnd(); rows.MoveNext(), ++k) {
            ASSERT_LT(k, 4);
            EXPECT_EQ(rows.Value(0).toInt(), 11 + k);
            EXPECT_NEAR(rows.Value(1).toDouble(), expected[k], 1e-12) << k;
        }
        EXPECT_EQ(k, 4);
    }
    const ToolRun final = Batch({"final", "--task", "1"});
    EXPECT_EQ(final.exitCode, 0) << final.err.toStdString();
    const ToolRun consensus = Batch({"consensus", "--task", "1", "--csv"});
    EXPECT_EQ(consensus.exitCode, 0) << consensus.err.toStdString();
    const ToolRun check = Batch({"check", "--task", "1", "--evaluator", "1"});
    ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith(
        "目的要因 0001 リーダーの選任: λmax 4.0560、CI 0.0187、評価計算: 通知されません、整合比 CR 0.0211"))
        << check.out.toStdString();
}

// The structure changed after the round's comparisons were stored: a criterion added to the task
// (no comparison names it) and 人望 taken out of it. The figures stay those of the stored matrix,
// and the objective factor is named 要再比較 with the children that differ, as 進捗管理 marks it.
TEST_F(CheckBatchTest, ChildrenThatDifferFromTheStructureAreNamedAndTheObjectiveIsStale) {
    {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Home() + "/DB/KEO.db", QString(), db::Connection::Mode::OpenExisting);
        db->ExecuteStatement("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (15, 1, '健康')");
        db->ExecuteStatement(
            "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (1, 1, 15, 5, "
            "'0')");
        db->ExecuteStatement("DELETE FROM 要因構成 WHERE 課題番号 = 1 AND 親要因番号 = 1 AND 子要因番号 = 13");
    }
    const ToolRun run = Batch({"check", "--task", "1", "--evaluator", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("目的要因 0001 リーダーの選任: λmax 5.0869、")) << lines[0].toStdString();
    EXPECT_EQ(lines[1],
              "  要再比較（子要因が課題構成と合いません）: 比較のない子要因 0015 健康、課題構成にない子要因 0013 人望");
    EXPECT_EQ(run.out.count("要再比較"), 1) << "the other objective factors are as the structure has them";

    const ToolRun json = Batch({"check", "--task=1", "--evaluator=1", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray objectives = QJsonDocument::fromJson(json.out.toUtf8()).object()["objectives"].toArray();
    ASSERT_EQ(objectives.size(), 5);
    const QJsonObject criteria = objectives[0].toObject();
    EXPECT_TRUE(criteria["stale"].toBool());
    EXPECT_EQ(criteria["uncomparedChildren"].toArray(), (QJsonArray{15}));
    EXPECT_EQ(criteria["childrenNotInStructure"].toArray(), (QJsonArray{13}));
    EXPECT_FALSE(objectives[1].toObject()["stale"].toBool());
    EXPECT_TRUE(objectives[1].toObject()["uncomparedChildren"].toArray().isEmpty());
}

TEST_F(CheckBatchTest, AnotherRoundAndMissingComparisons) {
    const ToolRun first = Batch({"check", "--task", "1", "--evaluator", "1", "--round", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(first.out.contains("λmax 5.0869")) << "round 1 was left as it was";

    // A round with no comparisons must leave standard output empty, with the reason on standard
    // error.
    const ToolRun none = Batch({"check", "--task", "1", "--evaluator", "1", "--round", "3"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains("は一対比較に存在しません")) << none.err.toStdString();

    const ToolRun stranger = Batch({"check", "--task", "1", "--evaluator", "9"});
    EXPECT_NE(stranger.exitCode, 0);
    EXPECT_TRUE(stranger.err.contains("評価者 9 は課題 1 に割り当てられていません")) << stranger.err.toStdString();

    const ToolRun usage = Batch({"check", "--task", "1"});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_TRUE(usage.err.contains("--evaluator")) << usage.err.toStdString();
}

}  // namespace
}  // namespace keo::test
