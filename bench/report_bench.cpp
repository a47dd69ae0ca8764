// The individual result and the group report of one evaluator, printed to the built-in PDF writer,
// on the data of `keo-sample synthetic --levels 3 --branching 10 --evaluators 20 --rounds 1` with
// every evaluator evaluated (1 110 links, 1 000 final-level factors, 20 evaluators).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "common/common.h"
#include "db/connection.h"
#include "evaluated_program.h"
#include "evaluation/evaluation_run.h"
#include "output/group_report.h"
#include "output/individual_result.h"
#include "output/output_frame.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/printer_catalog.h"
#include "platform/qt_printers.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "tools/sample_data.h"

namespace {

using namespace keo;

constexpr qint32 kTask = 1;
constexpr qint32 kEvaluator = 7;

// The evaluated synthetic task with 20 evaluators, printing through the Qt printers' catalog.
class Program : public bench::EvaluatedProgram {
  public:
    Program() : EvaluatedProgram(kTask, 20) {
        platform::PrinterCatalogOptions options;
        options.pdfFolder = PdfFolder();
        options.pdfDeviceName = Settings().TextValue(platform::setting::kPdfDeviceName);
        options.defaultFontSize = Settings().DoubleValue(platform::setting::kFontSize);
        printers_ = platform::MakeQtPrinterCatalog(options, [] { return std::vector<platform::InstalledPrinter>{}; });
        platform::CurrentServices().printers = printers_.get();
    }

  private:
    std::unique_ptr<platform::PrinterCatalog> printers_;
};

Program& TheProgram() {
    static Program program;
    return program;
}

void BM_IndividualResult(benchmark::State& state) {
    Program& program = TheProgram();
    output::OutputFrame frame(common::g_appPath, output::PrintSettings::From(platform::AppSettings()));
    platform::Printers().Select(frame.PdfDeviceName());
    platform::Printer& printer = platform::Printers().Current();
    platform::PrintLog log;
    const platform::ScopedPrintLog logging(log, printer);
    for (auto _ : state) {
        const qint32 missing =
            output::RunIndividualResults(common::Db(), frame, printer, platform::AppClock(), kTask, {kEvaluator}, 1);
        benchmark::DoNotOptimize(missing);
    }
    state.counters["files"] = static_cast<double>(QDir(program.PdfFolder()).entryList(QDir::Files).size()) /
                              static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(log.Documents()) / static_cast<double>(state.iterations());
    QDir(program.PdfFolder()).removeRecursively();
}
BENCHMARK(BM_IndividualResult)->Unit(benchmark::kMillisecond);

void BM_GroupReport(benchmark::State& state) {
    Program& program = TheProgram();
    output::OutputFrame frame(common::g_appPath, output::PrintSettings::From(platform::AppSettings()));
    platform::Printers().Select(frame.PdfDeviceName());
    platform::Printer& printer = platform::Printers().Current();
    platform::PrintLog log;
    const platform::ScopedPrintLog logging(log, printer);
    for (auto _ : state) {
        output::GroupReport report(common::Db(), frame, printer, platform::AppClock());
        report.BuildReportRows(kTask, 1);
        report.PrintGroupReports(kTask, {kEvaluator}, 1);
    }
    state.counters["files"] = static_cast<double>(QDir(program.PdfFolder()).entryList(QDir::Files).size()) /
                              static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(log.Documents()) / static_cast<double>(state.iterations());
    QDir(program.PdfFolder()).removeRecursively();
}
BENCHMARK(BM_GroupReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    keo::platform::InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const keo::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
