// The peak memory of 報告作成 of one evaluator on `synthetic --levels 4 --branching 10
// --evaluators 100 --rounds 1` with every evaluator evaluated (11 110 factors; the report's rows
// hold a row per link and evaluator, 2.1 million): keo-batch report runs as a program of its own
// and its peak resident size is the figure (counter peak_MiB). The data are made and evaluated by
// keo-sample and keo-batch first, which takes about a minute.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

// Runs the program and returns its own peak resident size in MiB, or a negative value on failure.
double PeakOfRun(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> words{(QStringLiteral(KEO_TOOLS_DIR) + "/" + program).toLocal8Bit()};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GroupReportPeakMemory(benchmark::State& state) {
    QTemporaryDir folder;
    const QString home = folder.path() + "/KEO";
    const QString config = folder.path() + "/config";
    if (!keo::bench::RunTool(QStringLiteral(KEO_TOOLS_DIR), "keo-sample",
                             {"synthetic", home + "/DB/KEO.db", "--levels", "4", "--branching", "10", "--evaluators",
                              "100", "--rounds", "1"},
                             config) ||
        !keo::bench::RunTool(QStringLiteral(KEO_TOOLS_DIR), "keo-batch",
                             {"--home", home, "evaluate", "--task", "1", "--all"}, config)) {
        state.SkipWithError("the synthetic task could not be made");
        return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    double peak = 0;
    for (auto _ : state) {
        peak = PeakOfRun("keo-batch", {"--home", home, "report", "--task", "1", "--evaluator", "1"});
        if (peak < 0) {
            state.SkipWithError("the report failed");
            return;
        }
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_GroupReportPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
