#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "output/progress_text.h"
#include "platform/printer.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

struct BatchPrintLog::Parts {
    platform::PrintLog log;
    platform::ScopedPrintLog logging{log};
    qsizetype filesNamed = 0;
};

BatchPrintLog::BatchPrintLog() : parts_(std::make_unique<Parts>()) {
    if (ShowsStatus()) {
        parts_->log.SetProgress([](const platform::PrintLog& l) {
            ShowStatus(output::ProgressText(std::max(1, l.RunsBegun()), l.ExpectedRuns(), l.Documents()));
            return true;
        });
    }
}

BatchPrintLog::~BatchPrintLog() {
    ClearStatus();
}

void BatchPrintLog::Add(platform::Printer& printer) {
    parts_->logging.Add(printer);
}

void BatchPrintLog::PrintDestination() {
    const QStringList lines = parts_->log.DestinationLines(-1, parts_->filesNamed);
    parts_->filesNamed = parts_->log.Files().size();
    for (const QString& line : lines) {
        PrintLine(line);
    }
}

void BatchPrintLog::ExpectRuns(std::size_t runs) {
    parts_->log.SetExpectedRuns(static_cast<int>(runs));
}

QStringList BatchPrintLog::PrintedFiles() const {
    return parts_->log.Files();
}

void PrintJson(const QJsonObject& document) {
    PrintText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

void PrintJson(const QJsonArray& document) {
    PrintText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

}  // namespace keo::tools::batch
