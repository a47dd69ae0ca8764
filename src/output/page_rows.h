#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace keo::platform {
class Printer;
}

// The free-form portrait pages of 合意度分析 and 感度分析: a heading on every page, then rows of
// ruled cells one pitch high from the body's top down, in millimetres, and a new page (a new
// document) when a block would pass the printable height. No widgets: the printing goes to the
// output frame's printer.
namespace keo::output {

class OutputFrame;

namespace page_rows {
inline constexpr double kLeft = 5;
inline constexpr double kRight = 200;
inline constexpr double kTop = 5;
inline constexpr double kPitch = 6;
inline constexpr double kBodyTop = kTop + 18;
// A half-width column at the table font size.
inline constexpr double kColumnWidth = 1.5;
}  // namespace page_rows

// The width of the text in millimetres at the table font size, as FitChars counts its columns.
double TextWidth(const QString& text);
// The text cut to what fits in width millimetres.
QString CutToWidth(const QString& text, double width);
// The text broken into lines that fit in width millimetres, at any character (Japanese has no
// spaces to break at); a closing mark (。、）」 and the like) stays at the end of the line before
// instead of opening the next, where it takes the margin's room.
QStringList WrapToWidth(const QString& text, double width);

class RowPages {
  public:
    // Prints a page's heading; the page number has been advanced and y is the body's top.
    using Heading = std::function<void(RowPages&)>;

    RowPages(OutputFrame& frame, Heading heading);

    platform::Printer& Printer();
    qint16 PageNo() const;
    void Text(double x, double y, const QString& text);
    // Room for height millimetres below y on this page; otherwise this page ends and a new one
    // starts with its heading (as the first one does). True when a new page was started.
    bool Need(double height);
    bool NeedRows(int rows) { return Need(page_rows::kPitch * rows); }
    // Ends the page in progress.
    void End();

    double y = page_rows::kBodyTop;  // where the next row goes
    bool started = false;            // whether a page is in progress

  private:
    OutputFrame& frame_;
    Heading heading_;
};

// One row of cells at y: a line above it when heading, a line left of every column (the columns'
// left edges from the left margin), each text cut to its cell, the right and bottom lines; y moves
// one pitch down.
void PrintRow(RowPages& pages, const std::vector<double>& columns, const QStringList& texts, bool heading);

// Prints body's pages on printer as one run (one PDF file) named documentName: the table font,
// portrait, thin lines, from page 1. When body throws, the page in progress goes out as it is, so
// that the next run starts on a clean page.
void PrintRowPages(OutputFrame& frame, platform::Printer& printer, const QString& documentName,
                   RowPages::Heading heading, const std::function<void(RowPages&)>& body);

}  // namespace keo::output
