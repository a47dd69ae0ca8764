#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Every CSV file that KEO writes goes through one writer: fields in double quotes (a quote inside
// doubled), a text that a spreadsheet would take for the start of a formula guarded with an
// apostrophe, CP932 (or UTF-8 where a file is asked for in it), each line ended by CR LF. The reader
// below takes back what it writes, and what a spreadsheet saves as CSV.
namespace keo::common {

// The text between two double quotes, a double quote inside doubled as CSV readers expect.
QString CsvQuoted(const QString& text);
// A text (a name, a heading) as a CSV field: quoted, and with an apostrophe before a first
// character that a spreadsheet would take as the start of a formula (= + - @, a tab or CR), so
// that it stays the text it is.
QString CsvText(const QString& text);
// True for a figure as KEO formats numbers: an optional sign, digits, an optional decimal part.
bool IsCsvFigure(const QString& text);

class CsvWriter {
  public:
    // How figures are written: bare (0.3863) or quoted like the texts ("0.3863").
    enum class Figures { Bare, Quoted };
    explicit CsvWriter(Figures figures = Figures::Quoted) : figures_(figures) {}

    // A text field, guarded as CsvText.
    CsvWriter& Text(const QString& text);
    // A field of a table that holds a figure or a text: a figure (-0.1667 included) is written as
    // it is; anything else is a text and guarded. No field can become a formula either way.
    CsvWriter& Cell(const QString& text);
    // A word of KEO's own (a heading, a state, a date, a count): written without quotes where it
    // needs none (no comma, quote or line break, no formula start), else as a text.
    CsvWriter& Plain(const QString& text);
    // A whole row of cells.
    CsvWriter& Cells(const QStringList& texts);
    // Ends the line.
    CsvWriter& EndRow();

    // The file's content in CP932. Throws keo::Error naming a character that CP932 cannot hold, with
    // the row, column and text of its field.
    QByteArray Bytes() const;
    // The file's content in UTF-8, for readers that take no other code page.
    QByteArray Utf8Bytes() const;

  private:
    void Add(const QString& field);

    Figures figures_;
    QString text_;
    bool rowStarted_ = false;
};

// One record of a CSV file and the line it begins on (1 for the first), for messages.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

// The records of a CSV text: fields separated by commas, a field in double quotes may hold commas,
// line breaks and doubled quotes; lines end with CR LF or LF; blank lines are skipped. Throws
// keo::Error naming the line of a quote that is never closed or of text after a closing quote.
std::vector<CsvRecord> ReadCsvRecords(const QString& text);
// The same records handed to take one by one as they are read, for a file too large to hold them
// all besides what is made of them.
void ForEachCsvRecord(const QString& text, const std::function<void(CsvRecord&&)>& take);

// The text of a field as CsvText guarded it: the apostrophe before a formula's first character is
// taken off again.
QString CsvUnguarded(const QString& field);

// The text of a CSV file's bytes: UTF-8 (with or without its byte order mark), else CP932. Throws
// keo::Error when the bytes are neither.
QString CsvFileText(const QByteArray& bytes);

}  // namespace keo::common
