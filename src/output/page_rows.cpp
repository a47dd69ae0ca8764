/*
 * Lays out text rows on pages and prints them through the output frame. PrintRowPages prepares
 * printer and frame, then runs the caller's body, which calls Need before drawing so that a page
 * is open and has room. PrintRow draws one ruled row at the shared position y and moves it down,
 * using the width helpers to keep text inside its cell.
 */
#include "output/page_rows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "output/output_frame.h"
#include "platform/printer.h"

namespace keo::output {

using page_rows::kColumnWidth;
using page_rows::kLeft;
using page_rows::kPitch;
using page_rows::kRight;

double TextWidth(const QString& text) {
    int columns = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is measured as one character, so the index skips its second half below.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        columns += OutputFrame::CharWidth(text.mid(i, length));
        i += length - 1;
    }
    return kColumnWidth * columns;
}

QString CutToWidth(const QString& text, double width) {
    return text.left(OutputFrame::FitChars(text, static_cast<qint16>(std::floor(width / kColumnWidth))));
}

// Takes as many characters as fit per line, but at least one, so that the loop ends even when the
// width is below one character. Empty text gives one empty line.
QStringList WrapToWidth(const QString& text, double width) {
    static const QString kClosing = QStringLiteral("。、，．）」』】〕！？");
    const auto columns = static_cast<qint16>(std::floor(width / kColumnWidth));
    QStringList lines;
    QString rest = text;
    while (TextWidth(rest) > width) {
        qsizetype take = std::max<qsizetype>(1, OutputFrame::FitChars(rest, columns));
        if (rest.at(take - 1).isHighSurrogate() && take < rest.size()) {
            ++take;  // never half a character
        }
        // Closing punctuation stays with the text before it, so a line may run past the width
        // rather than the next one starting with it.
        while (take < rest.size() && kClosing.contains(rest.at(take))) {
            ++take;
        }
        lines << rest.left(take);
        rest = rest.mid(take);
    }
    if (!rest.isEmpty() || lines.isEmpty()) {
        lines << rest;
    }
    return lines;
}

RowPages::RowPages(OutputFrame& frame, Heading heading) : frame_(frame), heading_(std::move(heading)) {}

platform::Printer& RowPages::Printer() {
    return frame_.Printer();
}

qint16 RowPages::PageNo() const {
    return frame_.PageNo();
}

void RowPages::Text(double x, double atY, const QString& text) {
    platform::Printer& p = Printer();
    p.SetCurrentX(x);
    p.SetCurrentY(atY);
    p.PrintText(text);
}

// True means a new page was begun and its heading drawn. A height larger than a whole page still
// gets just one new page.
bool RowPages::Need(double height) {
    if (started && y + height <= Printer().PrintableHeight() - kPitch) {
        return false;
    }
    if (started) {
        End();
    }
    // Set before the heading runs, so that PrintRowPages still ends this page if the heading
    // throws.
    started = true;
    frame_.SetPageNo(static_cast<qint16>(frame_.PageNo() + 1));
    y = page_rows::kBodyTop;
    heading_(*this);
    return true;
}

void RowPages::End() {
    frame_.EndDocument();
    started = false;
}

// Columns are left edges relative to kLeft, and the last cell reaches kRight: with {0, 40} the
// first cell's text gets 40 - 0 - 1 = 39. Missing texts leave ruled blank cells.
void PrintRow(RowPages& pages, const std::vector<double>& columns, const QStringList& texts, bool heading) {
    platform::Printer& p = pages.Printer();
    const double y = pages.y;
    // Other rows rely on the bottom line of the row above as their top line.
    if (heading) {
        p.Line(kLeft, y, kRight, y);
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double x = kLeft + columns[c];
        const double next = c + 1 < columns.size() ? kLeft + columns[c + 1] : kRight;
        p.Line(x, y, x, y + kPitch);
        if (static_cast<qsizetype>(c) < texts.size()) {
            pages.Text(x + 1, y + 1, CutToWidth(texts[static_cast<qsizetype>(c)], next - x - 1));
        }
    }
    p.Line(kRight, y, kRight, y + kPitch);
    p.Line(kLeft, y + kPitch, kRight, y + kPitch);
    pages.y += kPitch;
}

void PrintRowPages(OutputFrame& frame, platform::Printer& printer, const QString& documentName,
                   RowPages::Heading heading, const std::function<void(RowPages&)>& body) {
    frame.SetPrinter(printer);
    printer.SetFontSize(frame.Settings().tableFontSize);
    printer.SetOrientation(platform::Orientation::Portrait);
    printer.SetLineWidth(1);
    frame.SetLandscape(false);
    // Need counts up before drawing the heading, so the first page is 1.
    frame.SetPageNo(0);
    frame.SetLineNo(0);
    printer.SetDocumentName(documentName);

    RowPages pages(frame, std::move(heading));
    platform::PrintRun run(printer);
    try {
        body(pages);
        pages.End();
        run.Finish();
    } catch (...) {
        // A page already begun is ended before the error goes on to the caller; Finish is not
        // reached.
        if (pages.started) {
            pages.End();
        }
        throw;
    }
}

}  // namespace keo::output
