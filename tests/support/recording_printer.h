#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/printer.h"
#include "platform/printer_catalog.h"

namespace keo::test {

// One drawing operation as a printer received it, with the state in force at that moment.
struct PrintOp {
    enum class Kind { Text, Line, Box };
    Kind kind;
    double x = 0, y = 0;    // text: the current position; line and box: the first point
    double x2 = 0, y2 = 0;  // line and box: the second point
    QString text{};
    QString fontName{};
    double fontSize = 0;
    int lineWidth = 1;
};

// One ended document: every operation since the previous end.
struct PrintedDocument {
    QString name;
    platform::Orientation orientation = platform::Orientation::Portrait;
    std::vector<PrintOp> ops;
    // The run the document was printed in, counted from 1; 0 outside any run.
    int run = 0;

    // The texts in printing order.
    QStringList Texts() const;
    // The text printed at (x, y), or a null text.
    QString TextAt(double x, double y) const;
};

// Records what the outputs print instead of printing it.
class RecordingPrinter : public platform::PrinterState {
  public:
    explicit RecordingPrinter(QString deviceName, double defaultFontSize = 10);

    QString DeviceName() const override { return deviceName_; }
    void PrintText(const QString& text) override;
    void Line(double x1, double y1, double x2, double y2) override;
    void Box(double x1, double y1, double x2, double y2) override;
    void EndDocument() override;
    void BeginRun() override;
    void EndRun() override;
    void AbandonRun() override;

    const std::vector<PrintedDocument>& Documents() const { return documents_; }
    // Runs begun, and of them ended with EndRun, and abandoned.
    int RunsBegun() const { return runsBegun_; }
    int RunsEnded() const { return runsEnded_; }
    int RunsAbandoned() const { return runsAbandoned_; }
    bool InRun() const { return currentRun_ != 0; }
    // Operations drawn since the last end of document.
    const std::vector<PrintOp>& Pending() const { return pending_.ops; }
    // Every text of every ended document, in order.
    QStringList AllTexts() const;
    void Clear();

  private:
    void Record(PrintOp op);

    QString deviceName_;
    PrintedDocument pending_;
    bool started_ = false;
    std::vector<PrintedDocument> documents_;
    int runsBegun_ = 0;
    int runsEnded_ = 0;
    int runsAbandoned_ = 0;
    int currentRun_ = 0;
};

// A catalog of recording printers, in the order given; the first is current at start.
class RecordingPrinterCatalog : public platform::PrinterCatalog {
  public:
    explicit RecordingPrinterCatalog(const QStringList& deviceNames);

    QStringList DeviceNames() const override;
    bool Select(const QString& name) override;
    platform::Printer& Current() override { return *current_; }

    RecordingPrinter& Get(const QString& deviceName);
    RecordingPrinter& CurrentRecording() { return *current_; }

  private:
    std::vector<std::unique_ptr<RecordingPrinter>> printers_;
    RecordingPrinter* current_ = nullptr;
};

}  // namespace keo::test
