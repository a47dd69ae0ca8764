#include "platform/printer.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace keo::platform {

PrinterState::PrinterState(double defaultFontSize) : fontSize_(defaultFontSize) {}

double PrinterState::PrintableHeight() const {
    constexpr double kA4Long = 297;
    constexpr double kA4Short = 210;
    constexpr double kMargins = 2 * 5;
    return (orientation_ == Orientation::Portrait ? kA4Long : kA4Short) - kMargins;
}

void PrintLog::RunBegun() {
    if (cancelRequested_) {
        throw PrintCancelled();
    }
    ++runsBegun_;
    Report();
}

void PrintLog::RunEnded() {
    ++runsEnded_;
    Report();
}

void PrintLog::DocumentEnded(const QString& deviceName) {
    ++documents_;
    if (!printers_.contains(deviceName)) {
        printers_ << deviceName;
    }
    Report();
    // A press of one document has no next run to stop before: it stops after this page, and its
    // run is abandoned, so that no file is left of it.
    if (cancelRequested_ && expectedRuns_ == 1) {
        throw PrintCancelled();
    }
}

void PrintLog::FileWritten(const QString& path) {
    files_ << path;
}

void PrintLog::Report() {
    if (progress_ && !cancelRequested_ && !progress_(*this)) {
        cancelRequested_ = true;
    }
}

QStringList PrintLog::DestinationLines(int maxNames, qsizetype firstFile) const {
    QStringList lines;
    const QStringList files = files_.mid(firstFile);
    if (files.isEmpty()) {
        if (firstFile > 0) {
            return lines;  // the files are named already
        }
        if (!printers_.isEmpty()) {
            lines << QStringLiteral("出力先：プリンター「%1」").arg(printers_.join(QStringLiteral("」「")));
        }
        return lines;
    }
    // The files of one press lie in one folder; another folder is named with its file.
    const QString folder = QFileInfo(files.front()).absolutePath();
    lines << QStringLiteral("出力先：%1").arg(QDir::toNativeSeparators(folder));
    const qsizetype shown = maxNames < 0 ? files.size() : std::min<qsizetype>(maxNames, files.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const QFileInfo file(files[i]);
        lines << (file.absolutePath() == folder ? file.fileName() : QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    if (shown < files.size()) {
        lines << QStringLiteral("ほか %1 ファイル").arg(files.size() - shown);
    }
    return lines;
}

ScopedPrintLog::ScopedPrintLog(PrintLog& log, Printer& printer) : log_(log) {
    Add(printer);
}

ScopedPrintLog::~ScopedPrintLog() {
    // Latest first, so that a printer added twice gets back the log it had before the first time.
    for (auto it = handed_.rbegin(); it != handed_.rend(); ++it) {
        it->first->SetLog(it->second);
    }
}

void ScopedPrintLog::Add(Printer& printer) {
    handed_.emplace_back(&printer, printer.Log());
    printer.SetLog(&log_);
}

PrintRun::PrintRun(Printer& printer) : printer_(printer) {
    if (PrintLog* log = printer_.Log()) {
        log->RunBegun();
    }
    printer_.BeginRun();
}

PrintRun::~PrintRun() {
    if (open_) {
        printer_.AbandonRun();
    }
}

void PrintRun::Finish() {
    // A run whose end fails (the file cannot be written) is abandoned by the destructor.
    printer_.EndRun();
    open_ = false;
    if (PrintLog* log = printer_.Log()) {
        log->RunEnded();
    }
}

}  // namespace keo::platform
