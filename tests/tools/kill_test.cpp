// keo-batch and keo-sample killed with SIGKILL at moments spread over a whole run: what the killed
// run leaves is each evaluator's old results or its new ones, and the old database or the new one,
// never a mix, and the next run starts and completes.
//
// The moments are fractions of one uninterrupted run of the same data on this machine, so the
// kills fall inside the run on a fast machine and on a slow one alike.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "db/rows.h"
#include "db/schema.h"
#include "support/fixture.h"
#include "support/tool_test.h"

namespace keo::test {
namespace {

// The moments of the kills, as fractions of an uninterrupted run: right after the start to near
// the end.
const std::vector<double> kKillFractions = {0.0, 0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95};

// How a run that was to be killed ended.
struct KilledRun {
    bool killed = false;  // it was still running at the moment and died of the kill
    QString err;
};

// Runs the started process until `afterMs` milliseconds from its start, then kills it with SIGKILL
// (QProcess::kill) unless it has ended by then.
KilledRun KillAfter(QProcess& process, qint64 afterMs) {
    EXPECT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (process.state() == QProcess::Running && clock.elapsed() < afterMs) {
        process.waitForFinished(static_cast<int>(std::max<qint64>(1, afterMs - clock.elapsed())));
    }
    KilledRun run;
    if (process.state() == QProcess::Running) {
        process.kill();
        EXPECT_TRUE(process.waitForFinished(30000));
        run.killed = process.exitStatus() == QProcess::CrashExit;
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// How long one uninterrupted run of the started process takes, in milliseconds; it must succeed.
qint64 MeasureRun(QProcess& process) {
    EXPECT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(process.waitForFinished(120000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return elapsed;
}

// Every row of the query as one line of text, in the query's order.
QStringList RowTexts(db::Connection& db, const QString& sql, const QVariantList& params = {}) {
    QStringList lines;
    for (db::Rows rows = db.QueryRows(sql, params); !rows.AtEnd(); rows.MoveNext()) {
        QStringList cells;
        for (int c = 0; c < rows.Columns().size(); ++c) {
            const QVariant value = rows.Value(c);
            cells << (value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                          : value.toString());
        }
        lines << cells.join(u'|');
    }
    return lines;
}

QString IntegrityCheck(db::Connection& db) {
    return RowTexts(db, QStringLiteral("PRAGMA integrity_check")).join(u'\n');
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts bytes in place of the database and removes what a killed run left beside it (its journal),
// so that each kill starts from the same file.
void RestoreDatabase(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    for (const QString& name : QDir(info.absolutePath()).entryList({info.fileName() + "-*"}, QDir::Files)) {
        ASSERT_TRUE(QFile::remove(info.absolutePath() + "/" + name)) << name.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// keo-batch evaluate --all of a synthetic task, on the file and on the server. The goal's
// judgments of every evaluator take one of two consistent sets by turns (all criteria equal, or
// the first criterion twice each other one), each kill falling in the evaluation of the other set
// than the stored results: "old" is the evaluation of the one set, "new" that of the other.
class EvaluateKillTest : public ToolTest, public ::testing::WithParamInterface<db::Engine> {
  protected:
    using Snapshot = std::map<qint32, QStringList>;  // evaluator → its 評価結果 rows of the round

    void SetUp() override {
        ToolTest::SetUp();
        // Fewer evaluators on the server, whose rows are copied there one by one.
        const QString evaluators = Server() ? "6" : "40";
        ASSERT_EQ(Sample({"synthetic", File(), "--levels", "3", "--branching", "6", "--evaluators", evaluators,
                          "--rounds", "1", "--seed", "7"})
                      .exitCode,
                  0);
        if (Server()) {
            url_ = CreateServerSchema(&schema_);
            ASSERT_FALSE(url_.isEmpty());
            CopyToServer();
        }
        {
            std::unique_ptr<db::Connection> db = Open();
            goal_ = RowTexts(*db, "SELECT MIN(目的要因番号) FROM 一対比較 WHERE 課題番号 = 1").value(0).toInt();
            firstCriterion_ =
                RowTexts(*db, "SELECT MIN(子要因番号) FROM 要因構成 WHERE 課題番号 = 1 AND 親要因番号 = ?", {goal_})
                    .value(0)
                    .toInt();
        }
        ASSERT_NE(firstCriterion_, 0);

        // One uninterrupted run of each set gives its results; the shorter run is the length that
        // the kills divide.
        for (int set = 0; set < 2; ++set) {
            SetJudgments(set);
            const qint64 ms = MeasureRun(*Evaluate());
            runMs_ = set == 0 ? ms : std::min(runMs_, ms);
            std::unique_ptr<db::Connection> db = Open();
            sets_[set] = Results(*db);
        }
        ASSERT_EQ(sets_[0].size(), sets_[1].size());
        for (const auto& [evaluator, rows] : sets_[0]) {
            ASSERT_FALSE(rows.isEmpty()) << evaluator;
            ASSERT_NE(sets_[1][evaluator], rows) << "evaluator " << evaluator << " has the same results in both";
        }
    }
    void TearDown() override {
        if (!schema_.isEmpty()) {
            DropServerSchema(schema_);
        }
    }

    bool Server() const { return GetParam() == db::Engine::Server; }
    QString File() const { return Home() + "/DB/KEO.db"; }
    std::unique_ptr<db::Connection> Open() const {
        return Server() ? db::Connection::OpenServer(url_, QString())
                        : db::Connection::Open(File(), QString(), db::Connection::Mode::OpenExisting);
    }
    QStringList Settings() const { return Server() ? QStringList{"KEO_DB_URL=" + url_} : QStringList(); }
    std::unique_ptr<QProcess> Evaluate() {
        return Start("keo-batch", {"--home", Home(), "evaluate", "--task", "1", "--all"}, Settings());
    }

    // The file's task, comparisons and all, on the server.
    void CopyToServer() {
        std::unique_ptr<db::Connection> file =
            db::Connection::Open(File(), QString(), db::Connection::Mode::OpenExisting);
        std::unique_ptr<db::Connection> server = db::Connection::OpenServer(url_, QString());
        server->InTransaction([&] {
            for (const db::TableDef& table : db::Tables()) {
                QStringList columns;
                for (const db::ColumnDef& column : table.columns) {
                    columns << db::Quote(column.name);
                }
                for (db::Rows rows = file->QueryRows(
                         QStringLiteral("SELECT %1 FROM %2").arg(columns.join(", "), db::Quote(table.name)));
                     !rows.AtEnd(); rows.MoveNext()) {
                    db::ColumnValues values;
                    for (std::size_t c = 0; c < table.columns.size(); ++c) {
                        values.emplace_back(table.columns[c].name, rows.Value(static_cast<int>(c)));
                    }
                    server->AppendRow(table.name, values);
                }
            }
        });
    }

    // Set 0: the goal's criteria are equally important to every evaluator; set 1: the first one
    // is twice as important as each other one.
    void SetJudgments(int set) {
        std::unique_ptr<db::Connection> db = Open();
        db->ExecuteStatement(
            "UPDATE 一対比較 SET 比較値 = CASE WHEN ? = 0 THEN 1 WHEN 比較元要因番号 = ? THEN 2 "
            "WHEN 比較対象要因番号 = ? THEN 0.5 ELSE 1 END WHERE 課題番号 = 1 AND 比較回数 = 1 AND "
            "目的要因番号 = ?",
            {set, firstCriterion_, firstCriterion_, goal_});
    }

    static Snapshot Results(db::Connection& db) {
        Snapshot snapshot;
        for (const QString& evaluator :
             RowTexts(db, "SELECT 評価者番号 FROM 課題評価者 WHERE 課題番号 = 1 ORDER BY 評価者番号")) {
            snapshot[evaluator.toInt()] = RowTexts(
                db,
                "SELECT 親要因番号, 子要因番号, レベル, 評価値, 総合評価値 FROM 評価結果 WHERE 課題番号 = 1 AND "
                "比較回数 = 1 AND 評価者番号 = ? ORDER BY レベル, 親要因番号, 子要因番号, 評価値, 総合評価値",
                {evaluator.toInt()});
        }
        return snapshot;
    }

    // Every evaluator's rows are exactly the set of the one evaluation or of the other.
    void ExpectOneSetOrTheOther(const Snapshot& actual) {
        ASSERT_EQ(actual.size(), sets_[0].size());
        for (const auto& [evaluator, rows] : actual) {
            EXPECT_TRUE(rows == sets_[0][evaluator] || rows == sets_[1][evaluator])
                << "evaluator " << evaluator << " holds a mix of " << rows.size() << " rows";
        }
    }

    QString url_, schema_;
    qint32 goal_ = 0, firstCriterion_ = 0;
    Snapshot sets_[2];
    qint64 runMs_ = 0;
};

TEST_P(EvaluateKillTest, EachEvaluatorKeepsItsOldResultsOrItsNewOnesAndTheNextRunCompletes) {
    int stored = 1;  // the set whose results the database holds
    for (const double fraction : kKillFractions) {
        const qint64 moment = static_cast<qint64>(fraction * static_cast<double>(runMs_));
        SCOPED_TRACE(testing::Message() << "killed " << moment << " ms into a run of " << runMs_ << " ms");
        const int changed = 1 - stored;
        SetJudgments(changed);

        const KilledRun killed = KillAfter(*Evaluate(), moment);
        if (fraction < 0.3) {
            // The start of the run is certainly inside it: the kill really hit a running program.
            EXPECT_TRUE(killed.killed) << killed.err.toStdString();
        }
        {
            std::unique_ptr<db::Connection> db = Open();
            if (!Server()) {
                EXPECT_EQ(IntegrityCheck(*db), "ok");
            }
            ExpectOneSetOrTheOther(Results(*db));
        }

        // The lock died with the killed run (the server's transaction with its connection): the
        // next run starts and stores the results of the changed judgments.
        const std::unique_ptr<QProcess> next = Evaluate();
        MeasureRun(*next);
        std::unique_ptr<db::Connection> db = Open();
        EXPECT_TRUE(Results(*db) == sets_[changed]) << "the next run did not store the new results";
        stored = changed;
    }
}

KEO_ON_BOTH_ENGINES(EvaluateKillTest);

// keo-sample synthetic --force over the worked example, killed while it writes its replacement.
class SampleKillTest : public ToolTest {
  protected:
    QString Database() const { return Home() + "/DB/KEO.db"; }
    QStringList Large(const QString& path) const {
        return QStringList{"synthetic", path} +
               QStringList{"--levels", "3", "--branching", "8", "--evaluators", "10", "--rounds", "1", "--force"};
    }
    static QStringList Content(const QString& path) {
        std::unique_ptr<db::Connection> db = db::Connection::Open(path, QString(), db::Connection::Mode::OpenExisting);
        QStringList lines{IntegrityCheck(*db)};
        for (const QString& table : QStringList{"要因", "要因構成", "課題評価者", "一対比較"}) {
            const db::TableDef* definition = db::FindTable(table);
            QStringList columns;
            for (const db::ColumnDef& column : definition->columns) {
                columns << db::Quote(column.name);
            }
            lines << table
                  << RowTexts(
                         *db,
                         QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(columns.join(", "), db::Quote(table)));
        }
        return lines;
    }
};

TEST_F(SampleKillTest, TheDatabaseIsTheOldOneOrTheNewOneAndTheNextRunLeavesNoTemporaryFile) {
    ASSERT_EQ(Sample({"example", Database()}).exitCode, 0);
    const QByteArray old = FileBytes(Database());
    ASSERT_FALSE(old.isEmpty());
    const QStringList oldContent = Content(Database());

    // The uninterrupted replacement, in a folder of its own: the new content and the run's length.
    const QString reference = Folder() + "/reference/DB/KEO.db";
    ASSERT_TRUE(QDir().mkpath(Folder() + "/reference/DB"));
    const qint64 runMs = std::min(MeasureRun(*Start("keo-sample", Large(reference))),
                                  MeasureRun(*Start("keo-sample", Large(reference))));
    const QStringList newContent = Content(reference);
    ASSERT_EQ(newContent.first(), "ok");
    ASSERT_NE(newContent, oldContent);

    for (const double fraction : kKillFractions) {
        const qint64 moment = static_cast<qint64>(fraction * static_cast<double>(runMs));
        SCOPED_TRACE(testing::Message() << "killed " << moment << " ms into a run of " << runMs << " ms");
        RestoreDatabase(Database(), old);

        const KilledRun killed = KillAfter(*Start("keo-sample", Large(Database())), moment);
        if (fraction < 0.3) {
            EXPECT_TRUE(killed.killed) << killed.err.toStdString();
        }
        ASSERT_TRUE(QFile::exists(Database()));
        const QStringList content = Content(Database());
        if (FileBytes(Database()) != old) {
            EXPECT_TRUE(content == newContent)
                << "neither the old database nor the new one: integrity " << content.first().toStdString() << ", "
                << content.size() << " lines of " << newContent.size();
        } else {
            EXPECT_TRUE(content == oldContent);
        }

        // The next run takes the lock the killed one held and removes its temporary file.
        const ToolRun next = Sample({"example", Database(), "--force"});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        EXPECT_EQ(QDir(Home() + "/DB").entryList(QDir::Files | QDir::Hidden), (QStringList{"KEO.db", "KEO.db.lock"}));
        EXPECT_TRUE(Content(Database()) == oldContent) << "the next run did not write the worked example";
    }
}

// A database left in the middle of a write, its rollback journal beside it (a program killed with
// its transaction open and its changes partly in the file), replaced with --force: the new database
// is whole and nothing of the old one's journal is played back into it.
TEST_F(SampleKillTest, AReplacementOverADatabaseLeftMidWriteIsTheNewOneWhole) {
    const QString reference = Folder() + "/reference/DB/KEO.db";
    ASSERT_TRUE(QDir().mkpath(Folder() + "/reference/DB"));
    ASSERT_EQ(Sample({"example", reference}).exitCode, 0);
    const QStringList example = Content(reference);
    ASSERT_EQ(example.first(), "ok");

    ASSERT_EQ(
        Sample({"synthetic", Database(), "--levels", "2", "--branching", "4", "--evaluators", "3", "--rounds", "1"})
            .exitCode,
        0);
    // The writer dies with its transaction open after the small cache has spilled changed pages into
    // the file: what stays is the file half changed and its journal.
    const ToolRun writer =
        Tool(QStringLiteral("/usr/bin/python3"),
             {"-c",
              "import os, sqlite3, sys\n"
              "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
              "c.execute('PRAGMA cache_size = 1')\n"
              "c.execute('BEGIN')\n"
              "c.execute('DELETE FROM 要因')\n"
              "c.execute(\"INSERT INTO 要因 (要因番号, 要因区分, 要因名) WITH RECURSIVE n(v) AS (SELECT 1 \"\n"
              "          \"UNION ALL SELECT v + 1 FROM n WHERE v < 3000) SELECT v, 1, 'x' || v FROM n\")\n"
              "os._exit(0)\n",
              Database()});
    ASSERT_EQ(writer.exitCode, 0) << writer.err.toStdString();
    ASSERT_TRUE(QFile::exists(Database() + "-journal")) << "no journal was left";

    const ToolRun replaced = Sample({"example", Database(), "--force"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_FALSE(QFile::exists(Database() + "-journal"));
    EXPECT_TRUE(Content(Database()) == example) << "the old journal was played back into the new database";
}

// keo-batch final killed at the one rename of its run, the CSV file's, after 総合係数 is committed
// (strace delivers the SIGKILL as the call is made): the new coefficients stand beside the old file
// and the writer's temporary file. The next run of keo-batch, whatever it does, writes the file
// from the table, removes the temporary one and says both; a later final writes the same bytes.
TEST_F(SampleKillTest, AKillBetweenTheCommitAndTheRenameIsRepairedByTheNextRun) {
    ASSERT_EQ(Sample({"example", Database()}).exitCode, 0);
    ASSERT_EQ(Batch({"evaluate", "--task", "1", "--all"}).exitCode, 0);
    ASSERT_EQ(Batch({"final", "--task", "1"}).exitCode, 0);
    const QString files = Home() + "/file";
    const QStringList before = QDir(files).entryList(QDir::Files | QDir::Hidden);
    const QStringList csvFiles = QDir(files).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(csvFiles.size(), 1);
    const QString csv = files + "/" + csvFiles.first();
    const QByteArray oldCsv = FileBytes(csv);
    const auto coefficients = [&] {
        std::unique_ptr<db::Connection> db =
            db::Connection::Open(Database(), QString(), db::Connection::Mode::OpenExisting);
        return RowTexts(*db, "SELECT 要因番号, 係数値 FROM 総合係数 WHERE 課題番号 = 1 ORDER BY 要因番号");
    };
    const QStringList oldCoefficients = coefficients();
    // A weight other than 1 changes the coefficients without a new evaluation.
    ASSERT_EQ(Batch({"weight", "--task", "1", "--evaluator", "2", "--value", "3"}).exitCode, 0);

    const ToolRun killed = Tool(QStringLiteral("/usr/bin/strace"),
                                {"-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                                 "inject=rename,renameat,renameat2:signal=KILL",
                                 QStringLiteral(KEO_TOOLS_DIR "/keo-batch"), "--home", Home(), "final", "--task", "1"});
    EXPECT_NE(killed.exitCode, 0) << killed.out.toStdString() << killed.err.toStdString();
    EXPECT_NE(coefficients(), oldCoefficients) << "the kill came before the commit";
    EXPECT_EQ(FileBytes(csv), oldCsv);
    const QStringList leftovers = QDir(files).entryList({csvFiles.first() + ".*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(leftovers.size(), 1) << QDir(files).entryList().join(' ').toStdString();

    const ToolRun next = Batch({"status", "--task", "1"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(
        next.err.contains(QStringLiteral("一時ファイル「%1」を削除しました").arg(files + "/" + leftovers.first())))
        << next.err.toStdString();
    EXPECT_TRUE(next.err.contains(
        QStringLiteral("CSVファイル「%1」が総合係数と一致しなかったため、総合係数から書き直しました").arg(csv)))
        << next.err.toStdString();
    EXPECT_EQ(QDir(files).entryList(QDir::Files | QDir::Hidden), before);
    const QByteArray repaired = FileBytes(csv);
    EXPECT_NE(repaired, oldCsv);

    const ToolRun again = Batch({"final", "--task", "1"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("書き直しました"))) << again.err.toStdString();
    EXPECT_EQ(FileBytes(csv), repaired);
}

}  // namespace
}  // namespace keo::test
