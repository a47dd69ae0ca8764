// How the whole programs grow with the number of evaluators, on `synthetic --levels 3 --branching
// 10 --rounds 1` with 20, 100 and 500 evaluators (1 110 links, 4 995 comparisons per
// evaluator): keo-batch evaluate --all on the database file and on a PostgreSQL server, and on the
// file with every evaluator evaluated, report --all, the report and the individual result of one
// evaluator and consensus (these three with their pages and time per page), beside the report its
// floor (one GROUP BY over the round's results), status with its stopping verdict, and the round's
// judgments exported and imported again.
// The synthetic judgments of 10 children are far from consistent: evaluate prints a letter for
// nearly every evaluator, and a few exceed the 501 inconsistencies (exit code 1 of evaluate and of
// report --all, which names them, counted as done).
// Each figure is one run of keo-batch as a program of its own (wall time; peak_MiB its peak
// resident size). The server is KEO_BENCH_PG_URL when set, otherwise a private one started for
// the run with scripts/pg-test-server.sh; each count of evaluators gets a schema of its own.
// KEO_BENCH_TOOLS_DIR names another folder of keo-sample and keo-batch to measure.
// Making the data takes minutes at 500 evaluators; run one figure with --benchmark_filter.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench_server.h"
#include "bench_support.h"
#include "db/connection.h"

extern char** environ;

namespace {

using namespace keo;

// The programs measured: the build's, or those of KEO_BENCH_TOOLS_DIR (a copy of an earlier build).
const QString kTools = qEnvironmentVariable("KEO_BENCH_TOOLS_DIR", QStringLiteral(KEO_TOOLS_DIR));

struct RunResult {
    bool ok = false;  // ended with 0, or 1 when told that 1 is an outcome (evaluators not done)
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the program to its end; its wall time and its own peak resident size.
RunResult Run(const QString& program, const QStringList& arguments, bool someNotDone = false) {
    std::vector<QByteArray> words{(kTools + "/" + program).toLocal8Bit()};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return result;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return result;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || (someNotDone && WEXITSTATUS(status) == 1));
    return result;
}

QStringList Shape(int evaluators) {
    return {"--levels", "3", "--branching", "10", "--evaluators", QString::number(evaluators),
            "--rounds", "1", "--noise",     "10"};
}

class Folder {
  public:
    static const QString& Path() {
        static Folder folder;
        return folder.path_;
    }

  private:
    Folder() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
        qunsetenv("KEO_DB_PASSWORD");
        qunsetenv("KEO_DB_URL");
    }
    QTemporaryDir dir_;
    QString path_ = dir_.path();
};

// The program folder of the task with N evaluators, made once; evaluated when asked for.
QString Home(int evaluators, bool evaluated) {
    static std::map<int, int> made;  // evaluators → 1 made, 2 evaluated
    const QString home = Folder::Path() + QStringLiteral("/home%1").arg(evaluators);
    int& state = made[evaluators];
    if (state == 0) {
        QStringList arguments{"synthetic", home + "/DB/KEO.db"};
        if (!Run("keo-sample", arguments + Shape(evaluators)).ok) {
            return QString();
        }
        state = 1;
    }
    if (evaluated && state == 1) {
        if (!Run("keo-batch", {"--quiet", "--home", home, "evaluate", "--task", "1", "--all"}, true).ok) {
            return QString();
        }
        state = 2;
    }
    return home;
}

// The server's URL of a schema of its own for the task with N evaluators, written once.
QString ServerTask(int evaluators) {
    static std::map<int, QString> made;
    if (made.contains(evaluators)) {
        return made[evaluators];
    }
    const QString url = bench::BenchServer::Url();
    if (url.isEmpty()) {
        return QString();
    }
    Folder::Path();
    const QString options = (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D");
    const QString schema = QStringLiteral("keo_scale_%1").arg(evaluators);
    {
        auto admin = db::Connection::OpenServer(url + options + QStringLiteral("public"), QString());
        admin->ExecuteStatement(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        admin->ExecuteStatement(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    }
    const QString target = url + options + schema;
    if (!Run("keo-sample", QStringList{"synthetic", "--db", target} + Shape(evaluators)).ok) {
        return QString();
    }
    made[evaluators] = target;
    return target;
}

void Report(benchmark::State& state, const RunResult& run) {
    if (!run.ok) {
        state.SkipWithError("the run failed");
        return;
    }
    state.SetIterationTime(run.seconds);
    state.counters["peak_MiB"] = run.peakMiB;
}

// The pages of the PDF files in the program folder's PDF folder ("/Type /Page" not followed by
// "s", as QPdfWriter writes each page object).
int PdfPages(const QString& home) {
    int pages = 0;
    for (const QFileInfo& file : QDir(home + "/PDF").entryInfoList({"*.pdf"}, QDir::Files)) {
        QFile pdf(file.filePath());
        if (!pdf.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = pdf.readAll();
        const QByteArray mark("/Type /Page");
        for (qsizetype at = bytes.indexOf(mark); at >= 0; at = bytes.indexOf(mark, at + mark.size())) {
            pages += at + mark.size() < bytes.size() && bytes[at + mark.size()] == 's' ? 0 : 1;
        }
    }
    return pages;
}

// A printing run from an empty PDF folder, with its time per page (ms_per_page, the program's
// start and reading included).
void PrintRun(benchmark::State& state, const QString& home, const QStringList& arguments) {
    QDir(home + "/PDF").removeRecursively();
    const RunResult run = Run("keo-batch", QStringList{"--quiet", "--home", home} + arguments);
    Report(state, run);
    const int pages = PdfPages(home);
    state.counters["pages"] = pages;
    if (run.ok && pages > 0) {
        state.counters["ms_per_page"] = 1000 * run.seconds / pages;
    }
}

void BM_EvaluateAllFile(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        Report(state, Run("keo-batch", {"--quiet", "--home", home, "evaluate", "--task", "1", "--all"}, true));
    }
}

void BM_EvaluateAllServer(benchmark::State& state) {
    const QString url = ServerTask(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (url.isEmpty()) {
            state.SkipWithError("no server task");
            break;
        }
        Report(state, Run("keo-batch", {"--quiet", "--db", url, "evaluate", "--task", "1", "--all"}, true));
    }
}

void BM_ReportAll(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        Report(state, Run("keo-batch", {"--quiet", "--home", home, "report", "--task", "1", "--all"}, true));
    }
}

void BM_ReportOne(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        PrintRun(state, home, {"report", "--task", "1", "--evaluator", "1"});
    }
}

// The floor of one report: the one GROUP BY over the round's results that gives every link's and
// leaf's count, minimum, maximum and sum, through KEO's own connection to the same file (its
// opening included), in this process.
void BM_ReportOneFloor(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto db = db::Connection::Open(home + "/DB/KEO.db", QString(), db::Connection::Mode::ReadOnly);
        const db::Rows groups = db->QueryRows(QStringLiteral(
            "SELECT 親要因番号, 子要因番号, レベル, count(*), min(評価値), max(評価値), sum(評価値), min(総合評価値),"
            " max(総合評価値), sum(総合評価値) FROM 評価結果 WHERE 課題番号 = 1 AND 比較回数 = 1"
            " GROUP BY 親要因番号, 子要因番号, レベル"));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["groups"] = groups.Count();
    }
}

void BM_Consensus(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        PrintRun(state, home, {"consensus", "--task", "1"});
    }
}

void BM_IndividualOne(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        PrintRun(state, home, {"individual", "--task", "1", "--evaluator", "1"});
    }
}

// The round's judgments given back in one file, as a spreadsheet round does: export --csv of every
// evaluator's comparisons (export_s), then import of that file into the same round, each evaluator's
// objective factors checked and replaced by the same values (the time measured).
void BM_ImportRound(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        const RunResult exported = Run("keo-batch", {"--quiet", "--home", home, "export", "--task", "1", "--csv"});
        const QFileInfoList files =
            QDir(home + "/file").entryInfoList({QStringLiteral("*_比較値.csv")}, QDir::Files, QDir::Time);
        if (!exported.ok || files.isEmpty()) {
            state.SkipWithError("the export failed");
            break;
        }
        Report(state, Run("keo-batch", {"--quiet", "--home", home, "import", files.first().filePath()}));
        state.counters["export_s"] = exported.seconds;
        state.counters["MiB"] = static_cast<double>(files.first().size()) / (1024.0 * 1024.0);
    }
}

// keo-batch status: the round's progress grid and the verdict whether the rounds may stop (the
// consensus analysis of this round and the group weights of the one before).
void BM_Status(benchmark::State& state) {
    const QString home = Home(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        if (home.isEmpty()) {
            state.SkipWithError("the synthetic task could not be made");
            break;
        }
        Report(state, Run("keo-batch", {"--quiet", "--home", home, "status", "--task", "1"}));
    }
}

// The order matters: the file's evaluate --all runs before anything evaluates the same task.
BENCHMARK(BM_EvaluateAllFile)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EvaluateAllServer)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportOne)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportOneFloor)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IndividualOne)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Consensus)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Status)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ImportRound)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportAll)->Arg(20)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
