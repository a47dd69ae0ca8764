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

// keo-batch evaluate --all of a synthetic task whose round 1 was evaluated once and whose
// comparisons of the goal then changed for every evaluator: "old" is the first evaluation, "new"
// the evaluation of the changed comparisons.
class EvaluateKillTest : public ToolTest {
  protected:
    using Snapshot = std::map<qint32, QStringList>;  // evaluator → its 評価結果 rows of the round

    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(Sample({"synthetic", Database(), "--levels", "3", "--branching", "6", "--evaluators", "40",
                          "--rounds", "1", "--seed", "7"})
                      .exitCode,
                  0);
        const qint64 firstMs = MeasureRun(*Evaluate());
        {
            std::unique_ptr<db::Connection> db = Open();
            old_ = Results(*db);
            // Every evaluator now finds the goal's criteria equally important: all overall values move.
            db->ExecuteStatement(
                "UPDATE 一対比較 SET 比較値 = 1 WHERE 課題番号 = 1 AND 比較回数 = 1 AND 目的要因番号 = (SELECT "
                "MIN(目的要因番号) FROM 一対比較 WHERE 課題番号 = 1)");
        }
        before_ = FileBytes(Database());
        ASSERT_FALSE(before_.isEmpty());

        // The uninterrupted run of the changed comparisons gives the new results; the shorter of the
        // two runs is the length that the kills divide.
        runMs_ = std::min(firstMs, MeasureRun(*Evaluate()));
        {
            std::unique_ptr<db::Connection> db = Open();
            new_ = Results(*db);
        }
        ASSERT_EQ(new_.size(), old_.size());
        for (const auto& [evaluator, rows] : old_) {
            ASSERT_FALSE(rows.isEmpty()) << evaluator;
            ASSERT_NE(new_[evaluator], rows) << "evaluator " << evaluator << " has the same results in both";
        }
        RestoreDatabase(Database(), before_);
    }

    QString Database() const { return Home() + "/DB/KEO.db"; }
    std::unique_ptr<db::Connection> Open() const {
        return db::Connection::Open(Database(), QString(), db::Connection::Mode::OpenExisting);
    }
    std::unique_ptr<QProcess> Evaluate() {
        return Start("keo-batch", {"--home", Home(), "evaluate", "--task", "1", "--all"});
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

    // Every evaluator's rows are exactly its old set or exactly its new set.
    void ExpectOldOrNew(const Snapshot& actual) {
        ASSERT_EQ(actual.size(), old_.size());
        for (const auto& [evaluator, rows] : actual) {
            EXPECT_TRUE(rows == old_[evaluator] || rows == new_[evaluator])
                << "evaluator " << evaluator << " holds a mix of " << rows.size() << " rows";
        }
    }

    Snapshot old_, new_;
    QByteArray before_;
    qint64 runMs_ = 0;
};

TEST_F(EvaluateKillTest, EachEvaluatorKeepsItsOldResultsOrItsNewOnesAndTheNextRunCompletes) {
    for (const double fraction : kKillFractions) {
        const qint64 moment = static_cast<qint64>(fraction * static_cast<double>(runMs_));
        SCOPED_TRACE(testing::Message() << "killed " << moment << " ms into a run of " << runMs_ << " ms");
        RestoreDatabase(Database(), before_);
        const KilledRun killed = KillAfter(*Evaluate(), moment);
        if (fraction < 0.3) {
            // The start of the run is certainly inside it: the kill really hit a running program.
            EXPECT_TRUE(killed.killed) << killed.err.toStdString();
        }
        {
            std::unique_ptr<db::Connection> db = Open();
            EXPECT_EQ(IntegrityCheck(*db), "ok");
            ExpectOldOrNew(Results(*db));
        }

        // The lock died with the killed run: the next run starts and gives the new results.
        const ToolRun next = Batch({"evaluate", "--task", "1", "--all"});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        std::unique_ptr<db::Connection> db = Open();
        EXPECT_TRUE(Results(*db) == new_) << "the next run did not leave the new results";
    }
}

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
        EXPECT_EQ(QDir(Home() + "/DB").entryList(QDir::Files | QDir::Hidden), (QStringList{"KEO.db", "KEO.lock"}));
        EXPECT_TRUE(Content(Database()) == oldContent) << "the next run did not write the worked example";
    }
}

}  // namespace
}  // namespace keo::test
