// Speed of the consistency panel of 比較値設定: the check of one complete matrix (λmax, CI, the
// verdict and the ranked judgments to reconsider with the CI of each), and the whole update of
// the panel and the grid's marks after a cell is set, on a 20 × 20 matrix.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

#include "common/common.h"
#include "common/comparison_scale.h"
#include "comparison/comparison_entry_screen.h"
#include "db/connection.h"
#include "evaluation/consistency_check.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "tools/tool_support.h"

namespace {

using namespace keo;

// Judgments on the 17-value scale at random: a thoroughly inconsistent matrix, so that every
// judgment to reconsider is searched for.
evaluation::Judgments RandomJudgments(int n) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, common::kScaleSize - 1);
    evaluation::Judgments judgments{n, {}};
    for (int p = 0; p < n * (n - 1) / 2; ++p) {
        judgments.upper.push_back(static_cast<double>(common::ScaleValue(pick(random))));
    }
    return judgments;
}

void BM_CheckConsistency(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const evaluation::Judgments judgments = RandomJudgments(n);
    std::vector<qint32> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        keys[static_cast<std::size_t>(i)] = 1000 + (i * 7) % n;  // not the order of the matrix
    }
    evaluation::ConsistencyReport report;
    for (auto _ : state) {
        report = evaluation::CheckConsistency(judgments, keys);
        benchmark::DoNotOptimize(report);
    }
    state.counters["reconsider"] = static_cast<double>(report.reconsider.size());
}
BENCHMARK(BM_CheckConsistency)->Arg(3)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// 比較値設定 on a task whose one objective factor has 20 children, every cell set at random.
struct Entry {
    QTemporaryDir folder;
    platform::ConsoleMessageBox messages;
    platform::SystemClock clock;
    std::unique_ptr<comparison::比較値設定> screen;
};

void BM_PanelUpdate(benchmark::State& state) {
    static Entry entry;
    if (!entry.screen) {
        platform::CurrentServices().messageBox = &entry.messages;
        platform::CurrentServices().clock = &entry.clock;
        common::g_connection =
            db::Connection::Open(entry.folder.path() + "/KEO.db", QString(), db::Connection::Mode::CreateIfMissing);
        db::Connection& db = common::Db();
        db.InTransaction([&] {
            const QString factor = "INSERT INTO 要因 (要因番号, 要因区分, 要因名, 要因内容) VALUES (?, ?, ?, '')";
            db.ExecuteStatement(factor, {1, 0, QStringLiteral("課題")});
            db.ExecuteStatement(
                "INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (1, 1, 1, 20, 1)");
            for (int i = 1; i <= 20; ++i) {
                db.ExecuteStatement(factor, {100 + i, 1, QStringLiteral("要因%1").arg(i)});
                db.ExecuteStatement(
                    "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) "
                    "VALUES (1, 1, ?, ?, '0')",
                    {100 + i, i});
            }
        });
        common::g_cmpTaskNo = 1;
        common::g_cmpTaskName = QStringLiteral("課題");
        common::g_cmpEvaluatorNo = 1;
        common::g_cmpEvaluatorName = QStringLiteral("評価者");
        common::g_cmpDate = QStringLiteral("2026/12/18");
        common::g_cmpRound = 1;
        entry.screen = std::make_unique<comparison::比較値設定>();
        comparison::比較値設定& screen = *entry.screen;
        screen.Combo1->setCurrentIndex(0);
        screen.Command1_Click();
        const evaluation::Judgments judgments = RandomJudgments(20);
        std::size_t p = 0;
        for (int r = 1; r <= 20; ++r) {
            for (int c = r + 1; c <= 20; ++c) {
                screen.MSFlexGrid1->SetCurrentCell(r, c);
                screen.MSFlexGrid1_Click();
                screen.Combo2->setCurrentIndex(common::ScaleIndexOf(judgments.upper[p++]));
                screen.Combo2_Click();
            }
        }
        if (screen.report.order != 20) {
            state.SkipWithError("the matrix is not complete");
            return;
        }
    }
    for (auto _ : state) {
        entry.screen->UpdateConsistency();
    }
    state.counters["reconsider"] = static_cast<double>(entry.screen->report.reconsider.size());
}
BENCHMARK(BM_PanelUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    keo::tools::UseOffscreenPlatformUnlessSet();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    keo::platform::CurrentServices() = keo::platform::Services{};
    return 0;
}
