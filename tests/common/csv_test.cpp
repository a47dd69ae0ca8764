#include <gtest/gtest.h>

#include "common/cp932.h"
#include "common/csv.h"
#include "platform/error.h"

namespace keo::common {
namespace {

// A cell of a table is a figure only when it is a whole number as KEO formats numbers; then it is
// written as it is, sign and all. Everything else is a text, and a text never starts a formula.
TEST(CsvWriterTest, FiguresStayNumbersAndNoCellCanStartAFormula) {
    const struct {
        const char* cell;
        const char* quoted;  // as the consensus tables write it
        const char* bare;    // as the final result writes its coefficients
    } cases[] = {
        {"0.3863", "\"0.3863\"", "0.3863"},
        {"-0.1667", "\"-0.1667\"", "-0.1667"},
        {"+12.5", "\"+12.5\"", "+12.5"},
        {"0021", "\"0021\"", "0021"},
        {"-", "\"'-\"", "\"'-\""},
        {"-1+1", "\"'-1+1\"", "\"'-1+1\""},
        {"+A1", "\"'+A1\"", "\"'+A1\""},
        {"-0.5.1", "\"'-0.5.1\"", "\"'-0.5.1\""},
        {"1.", "\"1.\"", "\"1.\""},
        {"=1", "\"'=1\"", "\"'=1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\"", "\"'@SUM(A1)\""},
        {"\t1", "\"'\t1\"", "\"'\t1\""},
        {"0.5000～0.6000", "\"0.5000～0.6000\"", "\"0.5000～0.6000\""},
        {"a\"b", "\"a\"\"b\"", "\"a\"\"b\""},
        {"", "\"\"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const QString cell = QString::fromUtf8(c.cell);
        CsvWriter quoted;
        CsvWriter bare(CsvWriter::Figures::Bare);
        EXPECT_EQ(FromCp932(quoted.Cell(cell).Bytes()), QString::fromUtf8(c.quoted));
        EXPECT_EQ(FromCp932(bare.Cell(cell).Bytes()), QString::fromUtf8(c.bare));
    }
}

TEST(CsvWriterTest, RowsAreCommaSeparatedEndWithCrLfAndAreCp932) {
    CsvWriter csv;
    csv.Text(QStringLiteral("要因名")).Text(QStringLiteral("-1")).Cell(QStringLiteral("-1")).EndRow();
    csv.Cells({QStringLiteral("a"), QStringLiteral("2")}).EndRow();
    EXPECT_EQ(csv.Bytes(), ToCp932(QStringLiteral("\"要因名\",\"'-1\",\"-1\"\r\n\"a\",\"2\"\r\n")));

    // KEO's own words go without quotes where they need none.
    CsvWriter plain(CsvWriter::Figures::Bare);
    plain.Plain(QStringLiteral("済")).Plain(QStringLiteral("2026/12/01")).Plain(QStringLiteral("a,b"));
    plain.Plain(QStringLiteral("-x")).Plain(QString()).EndRow();
    EXPECT_EQ(plain.Bytes(), ToCp932(QStringLiteral("済,2026/12/01,\"a,b\",\"'-x\",\r\n")));

    // A character CP932 cannot hold is named with the row, column and text of its field, the rows
    // counted as a spreadsheet shows them (a line break inside a field starts no row).
    CsvWriter emoji;
    emoji.Text(QStringLiteral("要因名")).Text(QStringLiteral("二行の\n説明")).EndRow();
    emoji.Text(QStringLiteral("経験")).Text(QStringLiteral("=A\U0001F600")).EndRow();
    try {
        (void)emoji.Bytes();
        ADD_FAILURE() << "no refusal";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("2 行目 2 列目の「=A\U0001F600」の 3 文字目「\U0001F600」（U+1F600）は "
                                 "CP932 で表せません。KEO の出力するファイルは CP932 のため、この文字は使えません。"));
    }
}

}  // namespace
}  // namespace keo::common

namespace keo::common {
namespace {

// What the writer writes, the reader reads back, and it takes what a spreadsheet saves: quoted
// fields with commas, line breaks and quotes, LF or CR LF, blank lines between records.
TEST(CsvReaderTest, ReadsBackWhatTheWriterWritesAndWhatASpreadsheetSaves) {
    CsvWriter csv(CsvWriter::Figures::Bare);
    csv.Plain(QStringLiteral("a"))
        .Text(QStringLiteral("b,\"c\"\nd"))
        .Text(QStringLiteral("=1"))
        .Cell(QString())
        .EndRow();
    csv.Cell(QStringLiteral("-0.5")).EndRow();
    const std::vector<CsvRecord> written = ReadCsvRecords(QString::fromUtf8(csv.Utf8Bytes()));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].fields, (QStringList{"a", "b,\"c\"\nd", "'=1", ""}));
    EXPECT_EQ(CsvUnguarded(written[0].fields[2]), QStringLiteral("=1"));
    EXPECT_EQ(written[1].line, 3);
    EXPECT_EQ(written[1].fields, QStringList{"-0.5"});

    const std::vector<CsvRecord> saved = ReadCsvRecords(QStringLiteral("x,,y\n\r\n,\n\"\"\r\nlast"));
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].fields, (QStringList{"x", "", "y"}));
    EXPECT_EQ(saved[1].line, 3);
    EXPECT_EQ(saved[1].fields, (QStringList{"", ""}));
    EXPECT_EQ(saved[2].fields, QStringList{""});
    EXPECT_EQ(saved[3].fields, QStringList{"last"});
    // Only the guard of a formula start comes off: an apostrophe of the text itself stays.
    EXPECT_EQ(CsvUnguarded(QStringLiteral("'It's")), QStringLiteral("'It's"));
}

TEST(CsvReaderTest, AFileIsUtf8WithOrWithoutItsMarkOrElseCp932) {
    const QString text = QStringLiteral("課題番号,理由\n1,～と－\n");
    EXPECT_EQ(CsvFileText(text.toUtf8()), text);
    EXPECT_EQ(CsvFileText("\xEF\xBB\xBF" + text.toUtf8()), text);
    EXPECT_EQ(CsvFileText(ToCp932(text)), text);
    EXPECT_THROW(CsvFileText(QByteArray("\x81\x20\xFF", 3)), Error);
}

}  // namespace
}  // namespace keo::common
