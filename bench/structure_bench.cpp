// Speed of the structure registration: every parent's children of a task with B children under
// every parent down to L levels registered one parent after another (as keo-sample and the
// editor do), and 要因構成登録's 登録 of one parent on the largest task (replace, prune, rebuild).

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "hierarchy/structure_display.h"

namespace {

using namespace keo;

constexpr qint32 kTask = 1;

struct Parent {
    qint32 number = 0;
    hierarchy::ChildRows rows;
};

// A fresh database with the task and its factors; the parents in registration order (top down).
class ShapedTask {
  public:
    ShapedTask(int levels, int branching) {
        db_ = db::Connection::Open(folder_.path() + "/KEO.db", QString(), db::Connection::Mode::CreateIfMissing);
        db_->InTransaction([&] {
            AddFactor(kTask, 0);
            db_->AppendRow(QStringLiteral("課題"), {{QStringLiteral("課題番号"), kTask},
                                                    {QStringLiteral("課題区分"), 1},
                                                    {QStringLiteral("構成レベル"), levels},
                                                    {QStringLiteral("最大分岐数"), branching},
                                                    {QStringLiteral("比較回数"), 1}});
            std::vector<qint32> level = {kTask};
            qint32 next = kTask + 1;
            for (int depth = 1; depth <= levels; ++depth) {
                std::vector<qint32> below;
                for (qint32 parent : level) {
                    Parent p{parent, {}};
                    for (int c = 1; c <= branching; ++c) {
                        AddFactor(next, depth);
                        p.rows[c] = {next, QStringLiteral("要因%1").arg(next)};
                        below.push_back(next++);
                    }
                    parents_.push_back(p);
                }
                level = std::move(below);
            }
        });
        levels_ = static_cast<qint16>(levels);
    }
    db::Connection& Db() { return *db_; }
    const std::vector<Parent>& Parents() const { return parents_; }
    hierarchy::TaskEntry Task() const { return {kTask, QStringLiteral("要因1"), levels_}; }

  private:
    void AddFactor(qint32 number, int kind) {
        db_->AppendRow(QStringLiteral("要因"), {{QStringLiteral("要因番号"), number},
                                                {QStringLiteral("要因区分"), kind},
                                                {QStringLiteral("要因名"), QStringLiteral("要因%1").arg(number)}});
    }
    QTemporaryDir folder_;
    std::unique_ptr<db::Connection> db_;
    std::vector<Parent> parents_;
    qint16 levels_ = 0;
};

void RegisterAll(ShapedTask& task) {
    task.Db().InTransaction([&] {
        for (const Parent& p : task.Parents()) {
            hierarchy::RegisterChildren(task.Db(), kTask, p.number, p.rows);
        }
    });
}

// Every parent's children, one registration each, in one transaction: the cost per link should not
// grow with the task (3 × 10 = 1 110 links, 4 × 8 = 4 680, 4 × 12 = 22 620).
void BM_RegisterEveryParent(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const int branching = static_cast<int>(state.range(1));
    qint64 links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto task = std::make_unique<ShapedTask>(levels, branching);
        state.ResumeTiming();
        RegisterAll(*task);
        state.PauseTiming();
        links = task->Db().QueryRows(QStringLiteral("SELECT count(*) FROM 要因構成")).Value(0).toLongLong();
        task.reset();
        state.ResumeTiming();
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["per_link"] = benchmark::Counter(
        static_cast<double>(links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegisterEveryParent)->Args({3, 10})->Args({4, 8})->Args({4, 12})->Unit(benchmark::kMillisecond);

// 登録 of one parent on the deepest level above the leaves of the 4 × 12 task: the replace, the
// prune and the rebuild of 構成表示 (22 620 occurrences) in one transaction.
void BM_EditorRegisterOneParent(benchmark::State& state) {
    static ShapedTask task(4, 12);
    static const bool registered = (RegisterAll(task), true);
    benchmark::DoNotOptimize(registered);
    const Parent& last = task.Parents().back();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hierarchy::RegisterStructure(task.Db(), task.Task(), last.number, last.rows));
    }
}
BENCHMARK(BM_EditorRegisterOneParent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
