#include "support/recording_printer.h"

#include <cmath>
#include <stdexcept>

namespace keo::test {

QStringList PrintedDocument::Texts() const {
    QStringList texts;
    for (const PrintOp& op : ops) {
        if (op.kind == PrintOp::Kind::Text) {
            texts << op.text;
        }
    }
    return texts;
}

QString PrintedDocument::TextAt(double x, double y) const {
    for (const PrintOp& op : ops) {
        if (op.kind == PrintOp::Kind::Text && std::abs(op.x - x) < 1e-6 && std::abs(op.y - y) < 1e-6) {
            return op.text;
        }
    }
    return QString();
}

RecordingPrinter::RecordingPrinter(QString deviceName, double defaultFontSize)
    : PrinterState(defaultFontSize), deviceName_(std::move(deviceName)) {}

void RecordingPrinter::Record(PrintOp op) {
    if (!started_) {
        // Name and orientation are taken when the document begins, as on a real printer.
        started_ = true;
        pending_.name = DocumentName();
        pending_.orientation = GetOrientation();
    }
    op.fontName = FontName();
    op.fontSize = FontSize();
    op.lineWidth = LineWidth();
    pending_.ops.push_back(std::move(op));
}

void RecordingPrinter::PrintText(const QString& text) {
    PrintOp op{PrintOp::Kind::Text};
    op.x = CurrentX();
    op.y = CurrentY();
    op.text = text;
    Record(op);
}

void RecordingPrinter::Line(double x1, double y1, double x2, double y2) {
    PrintOp op{PrintOp::Kind::Line};
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    Record(op);
}

void RecordingPrinter::Box(double x1, double y1, double x2, double y2) {
    PrintOp op{PrintOp::Kind::Box};
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    Record(op);
}

void RecordingPrinter::EndDocument() {
    // Like a real printer, ending a document with nothing drawn releases no job.
    if (started_) {
        pending_.run = currentRun_;
        documents_.push_back(std::move(pending_));
        if (platform::PrintLog* log = Log()) {
            log->DocumentEnded(deviceName_);
        }
    }
    pending_ = PrintedDocument{};
    started_ = false;
}

void RecordingPrinter::BeginRun() {
    currentRun_ = ++runsBegun_;
}

void RecordingPrinter::EndRun() {
    if (currentRun_ != 0) {
        ++runsEnded_;
    }
    currentRun_ = 0;
}

void RecordingPrinter::AbandonRun() {
    if (currentRun_ != 0) {
        ++runsAbandoned_;
    }
    currentRun_ = 0;
}

QStringList RecordingPrinter::AllTexts() const {
    QStringList texts;
    for (const PrintedDocument& document : documents_) {
        texts << document.Texts();
    }
    return texts;
}

void RecordingPrinter::Clear() {
    documents_.clear();
    pending_ = PrintedDocument{};
    started_ = false;
    runsBegun_ = runsEnded_ = runsAbandoned_ = currentRun_ = 0;
}

RecordingPrinterCatalog::RecordingPrinterCatalog(const QStringList& deviceNames) {
    for (const QString& name : deviceNames) {
        printers_.push_back(std::make_unique<RecordingPrinter>(name));
    }
    current_ = printers_.empty() ? nullptr : printers_.front().get();
}

QStringList RecordingPrinterCatalog::DeviceNames() const {
    QStringList names;
    for (const auto& printer : printers_) {
        names << printer->DeviceName();
    }
    return names;
}

bool RecordingPrinterCatalog::Select(const QString& name) {
    for (const auto& printer : printers_) {
        if (printer->DeviceName() == name) {
            current_ = printer.get();
            return true;
        }
    }
    return false;
}

RecordingPrinter& RecordingPrinterCatalog::Get(const QString& deviceName) {
    for (const auto& printer : printers_) {
        if (printer->DeviceName() == deviceName) {
            return *printer;
        }
    }
    throw std::out_of_range(deviceName.toStdString());
}

}  // namespace keo::test
