#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "output/page_table.h"

namespace keo::platform {
class Printer;
class Settings;
}  // namespace keo::platform

namespace keo::output {

inline const QString kPrintFontName = QStringLiteral("ＭＳ ゴシック");
// The column budget of a template line: a half-width character takes one column, a full-width two.
inline constexpr qint16 kTemplateColumns = 100;
inline constexpr int kParamCount = 21;

// What the outputs print with, as the settings store keeps it: the two device names the output
// kind chooses between, the print font and its sizes. The outputs decide the orientation of each
// page themselves (Landscape of the frame).
struct PrintSettings {
    QString pdfDeviceName;
    QString paperDeviceName;
    QString fontName = kPrintFontName;
    double letterFontSize = 0;  // letters and cover pages: Printer/FontSize
    double tableFontSize = 0;   // the ruled table pages: Printer/TableFontSize

    // The values of the settings' defaults table.
    static PrintSettings Defaults();
    // The values stored in settings (each key's default where nothing is stored).
    static PrintSettings From(const platform::Settings& settings);
};

// The frame state that every output keeps, and the print primitives on the printer it was handed.
// No widgets and no global services: keo-batch and the tests print through it without a window.
class OutputFrame {
  public:
    // The default print settings; no printer and no file folder yet.
    OutputFrame();
    // FileFolder below the program folder, with the given print settings; no printer yet.
    explicit OutputFrame(const QString& programFolder, PrintSettings settings = PrintSettings::Defaults());

    // FileFolder and the page counters back to their initial values.
    void ResetFrameState(const QString& programFolder);

    // The printer the frame prints on from now on, given the print font.
    void SetPrinter(platform::Printer& printer);
    // The printer handed to SetPrinter; keo::Error when none was.
    platform::Printer& Printer() const;
    bool HasPrinter() const { return printer_ != nullptr; }

    const PrintSettings& Settings() const { return settings_; }
    void SetSettings(PrintSettings settings) { settings_ = std::move(settings); }
    // Prints a text template from line 2, its markers replaced by Params, each printed line
    // preceded by indent blanks and wrapped to the column budget. Where the paper ends, the
    // document ends and the template goes on in the next one from line 2. The whole file is read and
    // substituted before anything is drawn, so a template that cannot be read or holds a bad
    // marker throws keo::Error with nothing printed and the file closed.
    void PrintTextFile(const QString& path, qint16 indent, bool keepOpen);
    // Ends the current document; with Landscape() the next one is landscape.
    void EndDocument();

    // The printer, LineNo, PageNo, LinesPerPage, LinePitch and EndDocument for the table primitives.
    PageCursor Cursor();

    // Columns of one character (a surrogate pair counts as one character): its CP932 length; a
    // character CP932 cannot hold is 2 when it is wide in East Asian text, else 1.
    static qint16 CharWidth(const QString& character);
    // How many leading UTF-16 units of text fit into columns (never half a surrogate pair).
    static qint16 FitChars(const QString& text, qint16 columns);

    // The template line with its markers replaced by params. Only the template's own text is
    // searched: a "~" inside a substituted value is printed as it is. Throws keo::Error for a "~"
    // without its closing "~" or a marker number outside 0 to 20; where names the line in the
    // message.
    static QString SubstituteMarkers(const QString& line, const std::array<QString, kParamCount>& params,
                                     const QString& where);

    // The folder of the templates and of the files the outputs write.
    const QString& FileFolder() const { return fileFolder_; }
    void SetFileFolder(QString folder) { fileFolder_ = std::move(folder); }
    const QString& PdfDeviceName() const { return settings_.pdfDeviceName; }
    void SetPdfDeviceName(QString name) { settings_.pdfDeviceName = std::move(name); }
    const QString& PaperDeviceName() const { return settings_.paperDeviceName; }
    void SetPaperDeviceName(QString name) { settings_.paperDeviceName = std::move(name); }

    // The page in progress: the line the next row goes on, the page number, the lines a page
    // holds and their pitch in millimetres.
    qint16 LineNo() const { return lineNo_; }
    void SetLineNo(qint16 line) { lineNo_ = line; }
    qint16 PageNo() const { return pageNo_; }
    void SetPageNo(qint16 page) { pageNo_ = page; }
    qint16 LinesPerPage() const { return linesPerPage_; }
    void SetLinesPerPage(qint16 lines) { linesPerPage_ = lines; }
    qint16 LinePitch() const { return linePitch_; }
    void SetLinePitch(qint16 pitch) { linePitch_ = pitch; }
    // Whether EndDocument turns the next document to landscape.
    bool Landscape() const { return landscape_; }
    void SetLandscape(bool landscape) { landscape_ = landscape; }

    // The values of the template markers ~0~ to ~20~.
    std::array<QString, kParamCount>& Params() { return params_; }
    const std::array<QString, kParamCount>& Params() const { return params_; }

  private:
    QString fileFolder_;
    PrintSettings settings_;
    platform::Printer* printer_ = nullptr;
    qint16 lineNo_ = 0;
    qint16 linesPerPage_ = 65;
    qint16 linePitch_ = 6;
    qint16 pageNo_ = 0;
    bool landscape_ = false;
    std::array<QString, kParamCount> params_;
};

}  // namespace keo::output
