// Speed of the evaluation core: power, one evaluator's evaluation of a synthetic task with 1 110
// links (111 matrices, 4 995 comparisons), the evaluation run of all evaluators of that task for 20
// and 100 evaluators (the run should grow with the number of evaluators, not faster: 100 within
// 5 × the time of 20), ExpandHierarchy on the same task, and as the floor the insert and read-back
// of as many rows in one transaction; and 感度分析's calculation of one slider move for a parent of
// 10 and of 20 children over 1 000 final-level factors.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "db/connection.h"
#include "evaluation/evaluation_run.h"
#include "evaluation/local_weights.h"
#include "evaluation/roll_up.h"
#include "evaluation/sensitivity_view.h"
#include "hierarchy/expand_hierarchy.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "tools/sample_data.h"

namespace {

using namespace keo;

constexpr qint32 kTask = 1;
constexpr qint32 kEvaluator = 1;
constexpr qint16 kRound = 1;
constexpr int kComparisons = 4995;

// A database file with `synthetic --levels 3 --branching 10 --evaluators N --rounds 1`, one per N,
// kept open for all benchmarks that use it.
class SyntheticDatabase {
  public:
    static db::Connection& WithEvaluators(int evaluators) {
        static std::map<int, std::unique_ptr<SyntheticDatabase>> databases;
        std::unique_ptr<SyntheticDatabase>& database = databases[evaluators];
        if (!database) {
            database.reset(new SyntheticDatabase(evaluators));
        }
        return *database->connection_;
    }

  private:
    explicit SyntheticDatabase(int evaluators) {
        static platform::SystemClock clock;
        platform::CurrentServices().clock = &clock;
        connection_ =
            db::Connection::Open(folder_.path() + "/KEO.db", QString(), db::Connection::Mode::CreateIfMissing);
        tools::SyntheticShape shape{3, 10, evaluators, 1, 1};
        connection_->InTransaction([&] { tools::WriteSynthetic(*connection_, shape); });
    }
    QTemporaryDir folder_;
    std::unique_ptr<db::Connection> connection_;
};

void FillRandomReciprocal(evaluation::LocalWeights& calc, int n) {
    const double scale[] = {9,       8,       7,       6,       5,       4,       3,       2,      1,
                            1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8, 1.0 / 9};
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, 16);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            calc.SetComparison(i, j, scale[pick(random)]);
        }
    }
}

void BM_Power(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    evaluation::LocalWeights calc;
    FillRandomReciprocal(calc, n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc.power(static_cast<qint16>(n)));
        benchmark::DoNotOptimize(calc.Weight(0));
    }
}
BENCHMARK(BM_Power)->Arg(3)->Arg(10)->Arg(20);

// One move of a slider as 感度分析 computes it (the weights, the priorities, the weights where ranks
// of the charted factors and the first place change), and every child's first-place range, which
// the sliders' labels show: children × 1 000 factors, each child's priorities through it at random.
void BM_SensitivityMove(benchmark::State& state) {
    const std::size_t children = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kFactors = 1000;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> draw(0.05, 1);
    evaluation::SensitivityBasis b;
    for (std::size_t j = 0; j < children; ++j) {
        b.children.push_back(static_cast<qint32>(10 + j));
        b.childNames.push_back(QStringLiteral("子要因"));
        b.weights.push_back(1.0 / static_cast<double>(children));
    }
    b.through.assign(kFactors, std::vector<double>(children));
    for (std::size_t i = 0; i < kFactors; ++i) {
        b.factors.push_back(static_cast<qint32>(1000 + i));
        b.factorNames.push_back(QStringLiteral("要因"));
        b.rest.push_back(0);
        for (std::size_t j = 0; j < children; ++j) {
            b.through[i][j] = draw(random) / kFactors;
        }
    }
    evaluation::SensitivityView view(b);
    int step = 0;
    for (auto _ : state) {
        view.SetWeight(0, 0.05 + 0.9 * static_cast<double>(step++ % 97) / 97);
        for (std::size_t j = 0; j < children; ++j) {
            benchmark::DoNotOptimize(evaluation::FirstPlaceHolds(view.Current(), j));
        }
    }
    state.counters["charted"] = static_cast<double>(view.Charted().size());
}
BENCHMARK(BM_SensitivityMove)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_EvaluateOneEvaluator(benchmark::State& state) {
    db::Connection& db = SyntheticDatabase::WithEvaluators(1);
    evaluation::LocalWeights calc;
    for (auto _ : state) {
        calc.ClearInconsistencies();
        calc.ComputeLocalWeights(db, kTask, kEvaluator, kRound);
        evaluation::RollUpOverallValues(db, kTask, kEvaluator, kRound);
    }
    state.counters["results"] = static_cast<double>(
        db.QueryRows("SELECT count(*) FROM 評価結果 WHERE 評価者番号 = ?", {kEvaluator}).Value(0).toInt());
}
BENCHMARK(BM_EvaluateOneEvaluator)->Unit(benchmark::kMillisecond);

// The two halves of the evaluation on their own.
void BM_ComputeLocalWeights(benchmark::State& state) {
    db::Connection& db = SyntheticDatabase::WithEvaluators(1);
    evaluation::LocalWeights calc;
    for (auto _ : state) {
        calc.ClearInconsistencies();
        calc.ComputeLocalWeights(db, kTask, kEvaluator, kRound);
    }
}
BENCHMARK(BM_ComputeLocalWeights)->Unit(benchmark::kMillisecond);

void BM_RollUpOverallValues(benchmark::State& state) {
    db::Connection& db = SyntheticDatabase::WithEvaluators(1);
    evaluation::LocalWeights calc;
    for (auto _ : state) {
        state.PauseTiming();
        calc.ClearInconsistencies();
        calc.ComputeLocalWeights(db, kTask, kEvaluator, kRound);
        state.ResumeTiming();
        evaluation::RollUpOverallValues(db, kTask, kEvaluator, kRound);
    }
}
BENCHMARK(BM_RollUpOverallValues)->Unit(benchmark::kMillisecond);

// evaluate --all: every evaluator of the task in one run, without letters.
void BM_EvaluateAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    db::Connection& db = SyntheticDatabase::WithEvaluators(count);
    std::vector<qint32> evaluators;
    for (qint32 evaluator = 1; evaluator <= count; ++evaluator) {
        evaluators.push_back(evaluator);
    }
    for (auto _ : state) {
        const evaluation::EvaluationOutcome outcome = evaluation::RunEvaluation(db, kTask, kRound, evaluators, {});
        if (!outcome.AllDone()) {
            state.SkipWithError("an evaluator was not done");
            break;
        }
    }
}
BENCHMARK(BM_EvaluateAll)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExpandHierarchy(benchmark::State& state) {
    db::Connection& db = SyntheticDatabase::WithEvaluators(1);
    for (auto _ : state) {
        hierarchy::ExpandHierarchy(db, kTask);
    }
    state.counters["rows"] = static_cast<double>(db.QueryRows("SELECT count(*) FROM tempfac").Value(0).toInt());
}
BENCHMARK(BM_ExpandHierarchy)->Unit(benchmark::kMillisecond);

// As many rows as the evaluator's comparisons inserted into the temporary table workfac and read
// back in one transaction: the cost of the scratch table alone, no write to the database file.
// The floor of one evaluator's evaluation on the file is keo_bench_engines' BM_FloorReplaceResults.
void BM_FloorInsertAndReadBack(benchmark::State& state) {
    db::Connection& db = SyntheticDatabase::WithEvaluators(1);
    for (auto _ : state) {
        db.InTransaction([&] {
            db.ExecuteStatement("DELETE FROM workfac");
            for (int i = 0; i < kComparisons; ++i) {
                db.ExecuteStatement("INSERT INTO workfac (factor, work1, work2) VALUES (?, ?, ?)", {i, i + 1, i + 2});
            }
            db::Rows rows = db.QueryRows("SELECT factor, work1, work2 FROM workfac");
            benchmark::DoNotOptimize(rows.Count());
        });
    }
}
BENCHMARK(BM_FloorInsertAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
