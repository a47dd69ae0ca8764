#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace keo::platform {

enum class Orientation { Portrait = 1, Landscape = 2 };

class PrintLog;

// The printer as the outputs see it. Positions are millimetres from the top left of the printable
// area; a text is placed with its top at the current y. Nothing reaches the device before the
// first drawing operation; EndDocument releases everything drawn since the previous end as one
// job (one page: the outputs never start a second page inside a document). Orientation changes
// take effect with the next document.
class Printer {
  public:
    virtual ~Printer() = default;

    virtual QString DeviceName() const = 0;
    // What the next document is ("個人結果 0012 003"): the job name, and the PDF file's name.
    virtual void SetDocumentName(const QString& name) = 0;

    virtual void SetOrientation(Orientation orientation) = 0;
    virtual Orientation GetOrientation() const = 0;
    virtual void SetFontName(const QString& name) = 0;
    virtual QString FontName() const = 0;
    virtual void SetFontSize(double points) = 0;
    virtual double FontSize() const = 0;
    // Line width in printer dots as the outputs count them: 1 thin, 5 thick (0.1 mm per dot).
    virtual void SetLineWidth(int width) = 0;
    virtual int LineWidth() const = 0;

    virtual void SetCurrentX(double mm) = 0;
    virtual double CurrentX() const = 0;
    virtual void SetCurrentY(double mm) = 0;
    virtual double CurrentY() const = 0;

    // Prints at the current position; the position stays where it was.
    virtual void PrintText(const QString& text) = 0;
    virtual void Line(double x1, double y1, double x2, double y2) = 0;
    virtual void Box(double x1, double y1, double x2, double y2) = 0;

    virtual void EndDocument() = 0;

    // A run is what one press of an action button prints for one evaluator (for an output of the
    // whole task, the whole press). A paper printer prints every document of a run as its own job,
    // as before; the PDF writer gathers the run's documents into one file, page after page, and
    // writes it when the run ends. AbandonRun drops what a failed run gathered.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    virtual void AbandonRun() {}

    // The height of the printable area in the current orientation, in millimetres.
    virtual double PrintableHeight() const = 0;

    // The log this printer tells its ended documents and written files to, and PrintRun its runs;
    // null when nobody listens. The press hands its log to the printers it prints on
    // (ScopedPrintLog), so that two presses never count each other's pages.
    PrintLog* Log() const { return log_; }
    void SetLog(PrintLog* log) { log_ = log; }

  private:
    PrintLog* log_ = nullptr;
};

// Font and pen state that every implementation keeps the same way.
class PrinterState : public Printer {
  public:
    explicit PrinterState(double defaultFontSize);

    void SetDocumentName(const QString& name) override { documentName_ = name; }
    QString DocumentName() const { return documentName_; }
    void SetOrientation(Orientation orientation) override { orientation_ = orientation; }
    Orientation GetOrientation() const override { return orientation_; }
    void SetFontName(const QString& name) override { fontName_ = name; }
    QString FontName() const override { return fontName_; }
    void SetFontSize(double points) override { fontSize_ = points; }
    double FontSize() const override { return fontSize_; }
    void SetLineWidth(int width) override { lineWidth_ = width; }
    int LineWidth() const override { return lineWidth_; }
    void SetCurrentX(double mm) override { x_ = mm; }
    double CurrentX() const override { return x_; }
    void SetCurrentY(double mm) override { y_ = mm; }
    double CurrentY() const override { return y_; }
    // A4 less 5 mm at each edge, as the printers of KEO lay out their pages.
    double PrintableHeight() const override;

  private:
    QString documentName_;
    Orientation orientation_ = Orientation::Portrait;
    QString fontName_;
    double fontSize_;
    int lineWidth_ = 1;
    double x_ = 0;
    double y_ = 0;
};

// What the printers did during one press of an action button: how many runs and documents, on
// which printers, into which files. The printers handed the log (ScopedPrintLog) report to it; a
// progress callback sees every step and cancels the press between runs by returning false.
class PrintLog {
  public:
    // done runs of total, pages ended so far; false asks to stop before the next run.
    using Progress = std::function<bool(const PrintLog& log)>;

    void SetProgress(Progress progress) { progress_ = std::move(progress); }
    // How many runs the press will print (the evaluators), for the progress; 0 when unknown. A press
    // of one run is cancelled between its pages (DocumentEnded throws PrintCancelled), any other
    // before its next run.
    void SetExpectedRuns(int runs) { expectedRuns_ = runs; }

    void RunBegun();
    void RunEnded();
    void DocumentEnded(const QString& deviceName);
    void FileWritten(const QString& path);

    int ExpectedRuns() const { return expectedRuns_; }
    int RunsBegun() const { return runsBegun_; }
    int RunsEnded() const { return runsEnded_; }
    int Documents() const { return documents_; }
    const QStringList& DeviceNames() const { return printers_; }
    const QStringList& Files() const { return files_; }
    bool CancelRequested() const { return cancelRequested_; }

    // Where the output went, for the line below a completion message: the printers' names, or the
    // PDF folder followed by the file names (at most maxNames of them, then how many more). Empty
    // when nothing was printed.
    // firstFile leaves out the files written before it (what an earlier line already named).
    QStringList DestinationLines(int maxNames = -1, qsizetype firstFile = 0) const;

  private:
    void Report();

    Progress progress_;
    int expectedRuns_ = 0;
    int runsBegun_ = 0;
    int runsEnded_ = 0;
    int documents_ = 0;
    QStringList printers_;
    QStringList files_;
    bool cancelRequested_ = false;
};

// Thrown when a run begins after the progress asked to stop: the runs before it are complete. In a
// press of one run, thrown when a page ends after the progress asked to stop. A keo::Error, so that
// whatever passes errors on passes it on; an action (common::RunAction) passes it on to the press
// of the output screen, which says how far the press got.
class PrintCancelled : public Error {
  public:
    PrintCancelled() : Error(QStringLiteral("印刷を中止しました。")) {}
};

// Hands a log to printers for the lifetime of the scope: each printer added reports to the log
// until the scope ends, and then to the log it reported to before. The printers outlive the scope.
class ScopedPrintLog {
  public:
    explicit ScopedPrintLog(PrintLog& log) : log_(log) {}
    ScopedPrintLog(PrintLog& log, Printer& printer);
    ~ScopedPrintLog();
    ScopedPrintLog(const ScopedPrintLog&) = delete;
    ScopedPrintLog& operator=(const ScopedPrintLog&) = delete;

    // The printer reports to the log from now on (adding it twice is harmless).
    void Add(Printer& printer);
    PrintLog& Log() const { return log_; }

  private:
    PrintLog& log_;
    // Each printer handed the log, with the log it reported to before.
    std::vector<std::pair<Printer*, PrintLog*>> handed_;
};

// One run on a printer: BeginRun now, EndRun at Finish(); leaving the scope without Finish (an
// error) abandons the run. The printer's log counts the run. Throws PrintCancelled before beginning
// when the press was cancelled.
class PrintRun {
  public:
    explicit PrintRun(Printer& printer);
    ~PrintRun();
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    void Finish();

  private:
    Printer& printer_;
    bool open_ = true;
};

}  // namespace keo::platform
