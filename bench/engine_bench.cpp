// One evaluator's evaluation (local weights and roll-up) of the synthetic task with 1 110 links
// (`synthetic --levels 3 --branching 10 --evaluators 1`) on the database file and on a PostgreSQL
// server over its Unix socket, in one run, on its own and through the evaluation run. The server is KEO_BENCH_PG_URL
// when set, otherwise a private one started for the run with scripts/pg-test-server.sh. Beside them the
// floor of the file: the same reads and the same replacement of the result rows straight on the
// engine's C interface, with no calculation.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlcipher/sqlite3.h>

#include "bench_server.h"
#include "db/connection.h"
#include "evaluation/evaluation_run.h"
#include "evaluation/local_weights.h"
#include "evaluation/roll_up.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/sample_data.h"

namespace {

using namespace keo;

constexpr qint32 kTask = 1;
constexpr qint32 kEvaluator = 1;
constexpr qint16 kRound = 1;

// The synthetic task in a fresh database of the engine, kept open for all iterations.
db::Connection& Synthetic(db::Engine engine) {
    static QTemporaryDir folder;
    static std::unique_ptr<db::Connection> connections[2];
    std::unique_ptr<db::Connection>& connection = connections[engine == db::Engine::File ? 0 : 1];
    if (!connection) {
        static platform::SystemClock clock;
        platform::CurrentServices().clock = &clock;
        if (engine == db::Engine::File) {
            connection =
                db::Connection::Open(folder.path() + "/KEO.db", QString(), db::Connection::Mode::CreateIfMissing);
        } else {
            // A schema of its own, emptied first, so that a given server's other data stay apart.
            const QString url = bench::BenchServer::Url();
            const QString options = (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D");
            auto admin = db::Connection::OpenServer(url + options + QStringLiteral("public"), QString());
            admin->ExecuteStatement(QStringLiteral("DROP SCHEMA IF EXISTS keo_bench CASCADE"));
            admin->ExecuteStatement(QStringLiteral("CREATE SCHEMA keo_bench"));
            connection = db::Connection::OpenServer(url + options + QStringLiteral("keo_bench"), QString());
        }
        connection->InTransaction([&] { tools::WriteSynthetic(*connection, tools::SyntheticShape{3, 10, 1, 1, 1}); });
    }
    return *connection;
}

void BM_EvaluateOneEvaluator(benchmark::State& state, db::Engine engine) {
    if (engine == db::Engine::Server && bench::BenchServer::Url().isEmpty()) {
        state.SkipWithError("no server");
        return;
    }
    db::Connection& db = Synthetic(engine);
    evaluation::LocalWeights calc;
    for (auto _ : state) {
        calc.ClearInconsistencies();
        calc.ComputeLocalWeights(db, kTask, kEvaluator, kRound);
        evaluation::RollUpOverallValues(db, kTask, kEvaluator, kRound);
    }
}
BENCHMARK_CAPTURE(BM_EvaluateOneEvaluator, File, db::Engine::File)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EvaluateOneEvaluator, Server, db::Engine::Server)->Unit(benchmark::kMillisecond);

// The same evaluator through the evaluation run (評価計算 of one evaluator, without letters): its
// savepoint, the structure read for the run, the check against it, the calculation and the write.
void BM_RunOneEvaluator(benchmark::State& state, db::Engine engine) {
    if (engine == db::Engine::Server && bench::BenchServer::Url().isEmpty()) {
        state.SkipWithError("no server");
        return;
    }
    db::Connection& db = Synthetic(engine);
    for (auto _ : state) {
        const evaluation::EvaluationOutcome outcome = evaluation::RunEvaluation(db, kTask, kRound, {kEvaluator}, {});
        if (outcome.evaluators.empty() || outcome.evaluators.front().status == evaluation::EvaluatorStatus::Failed) {
            state.SkipWithError("the evaluator was not evaluated");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_RunOneEvaluator, File, db::Engine::File)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunOneEvaluator, Server, db::Engine::Server)->Unit(benchmark::kMillisecond);

// The floor of BM_RunOneEvaluator/File: the least the file must do for one evaluator, on a handle
// of its own on the same database file (so the same schema, indexes and rows), with the journal
// mode, synchronous and temp_store of KEO's connection. In one transaction: the evaluator's
// comparisons read with the query of the evaluation, its 評価結果 rows deleted and the rows KEO
// stored for it inserted again, the same rows in the same order.
struct ResultValues {
    sqlite3_int64 parent, child, level;
    double value, overall;
};

void Check(sqlite3* handle, int rc, int expected = SQLITE_OK) {
    if (rc != expected) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(handle));
        std::abort();
    }
}

sqlite3_stmt* Prepared(sqlite3* handle, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(handle, sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr));
    return statement;
}

void Execute(sqlite3* handle, const QString& sql) {
    Check(handle, sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

void BM_FloorReplaceResults(benchmark::State& state) {
    db::Connection& keo = Synthetic(db::Engine::File);
    const evaluation::EvaluationOutcome outcome = evaluation::RunEvaluation(keo, kTask, kRound, {kEvaluator}, {});
    if (outcome.evaluators.empty() || outcome.evaluators.front().status == evaluation::EvaluatorStatus::Failed) {
        state.SkipWithError("the evaluator was not evaluated");
        return;
    }
    const QString journal = keo.QueryRows(QStringLiteral("PRAGMA journal_mode")).Value(0).toString();
    const int synchronous = keo.QueryRows(QStringLiteral("PRAGMA synchronous")).Value(0).toInt();
    const int tempStore = keo.QueryRows(QStringLiteral("PRAGMA temp_store")).Value(0).toInt();
    sqlite3* handle = nullptr;
    Check(handle, sqlite3_open_v2(keo.Path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr));
    Execute(handle, QStringLiteral("PRAGMA journal_mode = %1").arg(journal));
    Execute(handle, QStringLiteral("PRAGMA synchronous = %1").arg(synchronous));
    Execute(handle, QStringLiteral("PRAGMA temp_store = %1").arg(tempStore));

    std::vector<ResultValues> stored;
    sqlite3_stmt* read = Prepared(handle,
                                  "SELECT 親要因番号, 子要因番号, レベル, 評価値, 総合評価値 FROM 評価結果 "
                                  "WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ? ORDER BY rowid");
    sqlite3_bind_int(read, 1, kTask);
    sqlite3_bind_int(read, 2, kEvaluator);
    sqlite3_bind_int(read, 3, kRound);
    while (sqlite3_step(read) == SQLITE_ROW) {
        stored.push_back({sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 1), sqlite3_column_int64(read, 2),
                          sqlite3_column_double(read, 3), sqlite3_column_double(read, 4)});
    }
    sqlite3_finalize(read);

    struct Comparison {
        int objective, row, column, order;
        double value;
    };
    std::vector<Comparison> comparisons;
    sqlite3_stmt* begin = Prepared(handle, "BEGIN IMMEDIATE");
    sqlite3_stmt* commit = Prepared(handle, "COMMIT");
    sqlite3_stmt* select = Prepared(handle,
                                    "SELECT 目的要因番号, 比較元要因番号, 比較対象要因番号, 比較値, 比較表示順 "
                                    "FROM 一対比較 WHERE 課題番号 = ? AND 比較回数 = ? AND 評価者番号 = ? "
                                    "ORDER BY 目的要因番号, 比較表示順");
    sqlite3_stmt* remove =
        Prepared(handle, "DELETE FROM 評価結果 WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ?");
    // The INSERT of `rows` rows, prepared once per count.
    std::map<std::size_t, sqlite3_stmt*> inserts;
    const auto insert = [&](std::size_t rows) {
        sqlite3_stmt*& statement = inserts[rows];
        if (statement == nullptr) {
            std::string sql =
                "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, "
                "総合評価値) "
                "VALUES ";
            for (std::size_t i = 0; i < rows; ++i) {
                sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?)";
            }
            statement = Prepared(handle, sql.c_str());
        }
        return statement;
    };
    const std::size_t perStatement = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        Check(handle, sqlite3_step(begin), SQLITE_DONE);
        sqlite3_reset(begin);
        comparisons.clear();
        sqlite3_bind_int(select, 1, kTask);
        sqlite3_bind_int(select, 2, kRound);
        sqlite3_bind_int(select, 3, kEvaluator);
        int rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            comparisons.push_back({sqlite3_column_int(select, 0), sqlite3_column_int(select, 1),
                                   sqlite3_column_int(select, 2), sqlite3_column_int(select, 4),
                                   sqlite3_column_double(select, 3)});
        }
        Check(handle, rc, SQLITE_DONE);
        sqlite3_reset(select);
        sqlite3_bind_int(remove, 1, kTask);
        sqlite3_bind_int(remove, 2, kEvaluator);
        sqlite3_bind_int(remove, 3, kRound);
        Check(handle, sqlite3_step(remove), SQLITE_DONE);
        sqlite3_reset(remove);
        // Blocks of perStatement rows, what is left over in blocks of the powers of two below it.
        std::size_t block = perStatement;
        for (std::size_t first = 0; first < stored.size(); first += block) {
            while (block > stored.size() - first) {
                block = std::max<std::size_t>(1, block / 2);
            }
            sqlite3_stmt* statement = insert(block);
            for (std::size_t i = 0; i < block; ++i) {
                const ResultValues& row = stored[first + i];
                const int p = static_cast<int>(i) * 8;
                sqlite3_bind_int(statement, p + 1, kTask);
                sqlite3_bind_int64(statement, p + 2, row.parent);
                sqlite3_bind_int64(statement, p + 3, row.child);
                sqlite3_bind_int(statement, p + 4, kEvaluator);
                sqlite3_bind_int(statement, p + 5, kRound);
                sqlite3_bind_double(statement, p + 6, row.value);
                sqlite3_bind_int64(statement, p + 7, row.level);
                sqlite3_bind_double(statement, p + 8, row.overall);
            }
            Check(handle, sqlite3_step(statement), SQLITE_DONE);
            sqlite3_reset(statement);
        }
        Check(handle, sqlite3_step(commit), SQLITE_DONE);
        sqlite3_reset(commit);
    }
    state.counters["comparisons"] = static_cast<double>(comparisons.size());
    state.counters["results"] = static_cast<double>(stored.size());
    for (sqlite3_stmt* statement : {begin, commit, select, remove}) {
        sqlite3_finalize(statement);
    }
    for (const auto& [rows, statement] : inserts) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
}
// One prepared single-row INSERT run per row, and multi-row INSERTs of 64 rows as KEO writes them
// on a file whose engine takes 999 parameters.
BENCHMARK(BM_FloorReplaceResults)->ArgName("rows_per_insert")->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
