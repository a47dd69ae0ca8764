// The time per PDF page of 個人結果, 報告作成 and 合意度分析 of the synthetic task
// (`keo-sample synthetic --levels 3 --branching 10 --evaluators 20 --rounds 1`, every evaluator
// evaluated), each beside a floor: the same words at the same places in the same font, the same
// lines and boxes, drawn by QPainter straight onto a QPdfWriter of the same resolution and page
// layout and written to a file in the same folder. What KEO costs above the floor is its own work:
// reading the results, laying out the rows and driving the printer.
//
// Every benchmark reports per_page (the time of one iteration over its pages) and pages. A
// benchmark named …Discarded runs the output on a printer that draws nothing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/common.h"
#include "db/connection.h"
#include "evaluated_program.h"
#include "evaluation/consensus_analysis.h"
#include "evaluation/consensus_document.h"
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
constexpr qint16 kRound = 1;
constexpr qint32 kEvaluator = 7;
constexpr qint32 kEvaluators = 20;

// One drawing operation as an output handed it to the printer.
struct Operation {
    // The kind decides which fields count: Text uses text, the font and x1, y1; Line and Box use
    // lineWidth and all four coordinates; EndPage uses orientation alone. The rest keep their
    // defaults.
    enum class Kind { Text, Line, Box, EndPage } kind = Kind::Text;
    QString text;
    QString fontName;
    double fontSize = 0;
    int lineWidth = 1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    platform::Orientation orientation = platform::Orientation::Portrait;
};

// Keeps every operation, so that the floor draws exactly what the output drew.
class RecordingPrinter : public platform::PrinterState {
  public:
    explicit RecordingPrinter(QString name) : PrinterState(10), name_(std::move(name)) {}
    QString DeviceName() const override { return name_; }
    // Font and position are copied from the printer state at the moment of the call, because an
    // output may change them before its next text.
    void PrintText(const QString& text) override {
        Operation op;
        op.kind = Operation::Kind::Text;
        op.text = text;
        op.fontName = FontName();
        op.fontSize = FontSize();
        op.x1 = CurrentX();
        op.y1 = CurrentY();
        Add(std::move(op));
    }
    void Line(double x1, double y1, double x2, double y2) override { AddShape(Operation::Kind::Line, x1, y1, x2, y2); }
    void Box(double x1, double y1, double x2, double y2) override { AddShape(Operation::Kind::Box, x1, y1, x2, y2); }
    void EndDocument() override {
        // A document in which nothing was drawn leaves no EndPage and is not reported to the log,
        // so it adds nothing to PageCount.
        if (!drawn_) {
            return;
        }
        drawn_ = false;
        Operation op;
        // Pushed directly and not through Add, which would set drawn_ again and begin another
        // page. The orientation is the one noted at the page's first operation, whatever was set
        // since.
        op.kind = Operation::Kind::EndPage;
        op.orientation = pageOrientation_;
        operations_.push_back(std::move(op));
        if (platform::PrintLog* log = Log()) {
            log->DocumentEnded(DeviceName());
        }
    }
    // Leaves an empty list behind. DrawFloor needs the list to end with an EndPage, so the output
    // must have called EndDocument after its last drawing.
    std::vector<Operation> Take() { return std::exchange(operations_, {}); }

  private:
    void AddShape(Operation::Kind kind, double x1, double y1, double x2, double y2) {
        Operation op;
        op.kind = kind;
        op.lineWidth = LineWidth();
        op.x1 = x1;
        op.y1 = y1;
        op.x2 = x2;
        op.y2 = y2;
        Add(std::move(op));
    }
    void Add(Operation op) {
        if (!drawn_) {
            pageOrientation_ = GetOrientation();  // as a painter printer opens its page
            drawn_ = true;
        }
        operations_.push_back(std::move(op));
    }

    QString name_;
    std::vector<Operation> operations_;
    bool drawn_ = false;
    platform::Orientation pageOrientation_ = platform::Orientation::Portrait;
};

// Font, position and orientation still live in PrinterState, so an output does its reading and
// layout here as usual; only the drawing calls do nothing. Unlike RecordingPrinter it tells no log
// that a document ended.
class DiscardingPrinter : public platform::PrinterState {
  public:
    DiscardingPrinter() : PrinterState(10) {}
    QString DeviceName() const override { return QStringLiteral("discard"); }
    void PrintText(const QString&) override {}
    void Line(double, double, double, double) override {}
    void Box(double, double, double, double) override {}
    void EndDocument() override {}
};

// The evaluated synthetic task, printing on the built-in PDF writer.
class Program : public bench::EvaluatedProgram {
  public:
    Program() : EvaluatedProgram(kTask, kEvaluators) {
        pdf_ = platform::MakePdfFilePrinter(QStringLiteral("pdf"), PdfFolder(), 10);
    }
    platform::Printer& Pdf() { return *pdf_; }
    // Calculated when first asked for, so that the other outputs do not wait for it.
    const evaluation::ConsensusAnalysis& Consensus() {
        // The first call comes from Record, which each Run function calls before its timed loop,
        // so the analysis falls outside the measurement. Later calls return the same object.
        if (!consensus_) {
            consensus_ = evaluation::AnalyseConsensus(common::Db(), kTask, kRound);
        }
        return *consensus_;
    }

  private:
    std::unique_ptr<platform::Printer> pdf_;
    std::optional<evaluation::ConsensusAnalysis> consensus_;
};

Program& TheProgram() {
    // Built at the first call and not at program start, so that main has made the QApplication
    // before.
    static Program program;
    return program;
}

using Output = std::function<void(platform::Printer&)>;

void IndividualResult(platform::Printer& printer) {
    output::OutputFrame frame(common::g_appPath, output::PrintSettings::From(platform::AppSettings()));
    output::RunIndividualResults(common::Db(), frame, printer, platform::AppClock(), kTask, {kEvaluator}, kRound);
}

void GroupReport(platform::Printer& printer) {
    output::OutputFrame frame(common::g_appPath, output::PrintSettings::From(platform::AppSettings()));
    output::GroupReport report(common::Db(), frame, printer, platform::AppClock());
    // The rows are built in every call, ahead of the printing, so their cost is measured too,
    // unlike that of the analysis behind ConsensusAnalysis.
    report.BuildReportRows(kTask, kRound);
    report.PrintGroupReports(kTask, {kEvaluator}, kRound);
}

// The printout alone: the analysis is calculated once, outside the measurement.
void ConsensusAnalysis(platform::Printer& printer) {
    output::OutputFrame frame(common::g_appPath, output::PrintSettings::From(platform::AppSettings()));
    evaluation::PrintConsensusAnalysis(frame, printer, TheProgram().Consensus(), platform::AppClock().Today());
}

// A painter on the writer has its origin inside the 5 mm margins, so the recorded position 0, 0
// lands 5 mm from the paper's top and left edges.
QPageLayout Layout(platform::Orientation orientation) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       orientation == platform::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
}

// The floor: the recorded operations drawn straight onto a QPdfWriter, the fonts resolved once
// each, the file written whole.
void DrawFloor(const std::vector<Operation>& operations, const QString& path) {
    // No operations, no file; the search for the first EndPage below also needs at least one
    // element.
    if (operations.empty()) {
        return;
    }
    // Declared outside the block to outlive the writer. Leaving the block ends the painter, which
    // completes the PDF; only then are the bytes whole and ready for the file.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        // The painter opens the first page as it begins, so the layout has to be set before. A
        // page's orientation stands only in its closing EndPage, hence the look ahead.
        std::size_t firstEnd = 0;
        while (operations[firstEnd].kind != Operation::Kind::EndPage) {
            ++firstEnd;
        }
        writer.setPageLayout(Layout(operations[firstEnd].orientation));
        QPainter painter(&writer);
        // Dots per millimetre at the resolution set above, about 47.24: a recorded position of 10
        // mm becomes 472.4 dots. The two 1200s have to change together.
        const double dots = 1200 / 25.4;
        QString fontName;
        double fontSize = -1;
        double ascent = 0;
        for (std::size_t i = 0; i < operations.size(); ++i) {
            const Operation& op = operations[i];
            switch (op.kind) {
                case Operation::Kind::Text:
                    if (op.fontName != fontName || op.fontSize != fontSize) {
                        fontName = op.fontName;
                        fontSize = op.fontSize;
                        QFont font(fontName);
                        font.setPointSizeF(fontSize);
                        painter.setFont(font);
                        // Measured for the writer and not the screen, so that the ascent is in the
                        // writer's dots. drawText places the baseline, while the recorded y is
                        // taken as the top of the text; the ascent leads from one to the other.
                        ascent = QFontMetricsF(painter.font(), &writer).ascent();
                    }
                    painter.drawText(QPointF(op.x1 * dots, op.y1 * dots + ascent), op.text);
                    break;
                case Operation::Kind::Line:
                case Operation::Kind::Box: {
                    QPen pen(Qt::black);
                    // The width counts tenths of a millimetre, at least one: 0 and 1 both give 4.7
                    // dots, 3 gives 14.2.
                    pen.setWidthF(std::max(1, op.lineWidth) * 0.1 * dots);
                    pen.setCapStyle(Qt::SquareCap);
                    pen.setJoinStyle(Qt::MiterJoin);
                    painter.setPen(pen);
                    const QPointF a(op.x1 * dots, op.y1 * dots);
                    const QPointF b(op.x2 * dots, op.y2 * dots);
                    if (op.kind == Operation::Kind::Line) {
                        painter.drawLine(a, b);
                    } else {
                        // The corners may come in any order; normalized() makes width and height
                        // positive. The painter has no brush, so just the outline is drawn.
                        painter.drawRect(QRectF(a, b).normalized());
                    }
                    break;
                }
                case Operation::Kind::EndPage:
                    // The last EndPage opens no page, as that would stay blank. Otherwise the next
                    // page's layout is set first, because newPage uses the layout it finds: with
                    // Text, EndPage, Line, EndPage, i = 1 finds next = 3, and i = 3 opens nothing.
                    if (i + 1 < operations.size()) {
                        std::size_t next = i + 1;
                        while (operations[next].kind != Operation::Kind::EndPage) {
                            ++next;
                        }
                        writer.setPageLayout(Layout(operations[next].orientation));
                        writer.newPage();
                    }
                    break;
            }
        }
    }
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw Error(QStringLiteral("cannot write %1").arg(path));
    }
}

int PageCount(const std::vector<Operation>& operations) {
    return static_cast<int>(std::count_if(operations.begin(), operations.end(),
                                          [](const Operation& op) { return op.kind == Operation::Kind::EndPage; }));
}

std::vector<Operation> Record(const Output& output) {
    // IndividualResult and GroupReport use common::Db() without making the Program themselves, so
    // it is made before an output runs. RunDiscarded relies on this call.
    TheProgram();
    RecordingPrinter recorder(QStringLiteral("record"));
    output(recorder);
    return recorder.Take();
}

// The rate is pages times iterations over the measured time, and kInvert turns it round: 3 pages,
// 100 iterations and 1.2 s give 1.2 / 300 = 4 ms. Call this after the loop, when iterations()
// holds the full count.
void Report(benchmark::State& state, int pages) {
    state.counters["pages"] = pages;
    // The time of a page: shown as "4.2ms" and so on.
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunKeo(benchmark::State& state, const Output& output) {
    Program& program = TheProgram();
    // One untimed run on the recorder gives the page count.
    const int pages = PageCount(Record(output));
    for (auto _ : state) {
        output(program.Pdf());
    }
    Report(state, pages);
    QDir(program.PdfFolder()).removeRecursively();
}

void RunDiscarded(benchmark::State& state, const Output& output) {
    const int pages = PageCount(Record(output));
    DiscardingPrinter printer;
    for (auto _ : state) {
        output(printer);
    }
    Report(state, pages);
}

void RunFloor(benchmark::State& state, const Output& output) {
    Program& program = TheProgram();
    const std::vector<Operation> operations = Record(output);
    // RunKeo removes this folder when it is done, and QFile makes no folders. Each iteration then
    // overwrites the same floor.pdf.
    QDir().mkpath(program.PdfFolder());
    const QString path = program.PdfFolder() + "/floor.pdf";
    for (auto _ : state) {
        DrawFloor(operations, path);
    }
    Report(state, PageCount(operations));
    QDir(program.PdfFolder()).removeRecursively();
}

BENCHMARK_CAPTURE(RunKeo, IndividualResult, Output(IndividualResult))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFloor, IndividualResult, Output(IndividualResult))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunDiscarded, IndividualResult, Output(IndividualResult))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKeo, GroupReport, Output(GroupReport))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFloor, GroupReport, Output(GroupReport))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunDiscarded, GroupReport, Output(GroupReport))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKeo, ConsensusAnalysis, Output(ConsensusAnalysis))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFloor, ConsensusAnalysis, Output(ConsensusAnalysis))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunDiscarded, ConsensusAnalysis, Output(ConsensusAnalysis))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which chooses its platform plugin as it is constructed. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    keo::platform::InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const keo::Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
