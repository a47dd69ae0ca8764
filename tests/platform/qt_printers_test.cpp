/*
 * Checks how a printer is chosen, how fonts and file names are mapped, what the PDF writer puts on
 * disk, and how print runs are counted, cancelled and reported. The catalog tests inject a fixed
 * printer list, so the machine's own queues play no part. The PDF tests share a fixture with a
 * temporary folder: they draw, call EndDocument, list the folder, then read the file back with
 * pdfinfo, pdftotext or pdffonts. Between BeginRun and EndRun, or within a PrintRun that reaches
 * Finish, several documents become pages of one file. A PrintLog attached through ScopedPrintLog
 * receives the counts and can ask for a stop.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>

#include "platform/error.h"
#include "platform/printer.h"
#include "platform/qt_printers.h"
#include "support/file_faults.h"

namespace keo::platform {
namespace {

// One half-width blank stands before the 2. The matching tests vary just that blank, so keep it
// when editing.
const QString kPdfName = QStringLiteral("いきなりPDF 2");
// Mixed case, single blanks and a suffix let the Select cases alter one property of the name at a
// time.
const QString kPaperName = QStringLiteral("SHARP AR-266FP SPDL2_T1");
const QString kGothic = QStringLiteral("ＭＳ ゴシック");

// ---------------------------------------------------------------------------------------------
// The catalog with an injected list of installed printers.

PrinterCatalogOptions Options(const QString& pdfFolder = QString()) {
    PrinterCatalogOptions options;
    // Tests that call this without a folder select printers but draw nothing, so the shared path
    // under the temp folder stays unused. A test that prints has to pass a folder of its own.
    options.pdfFolder = pdfFolder.isEmpty() ? QDir::tempPath() + QStringLiteral("/keo-unused-pdf") : pdfFolder;
    options.pdfDeviceName = kPdfName;
    options.defaultFontSize = 10;
    return options;
}

InstalledPrinterSource Source(const std::vector<InstalledPrinter>& printers) {
    // The list is captured by value because callers pass a braced temporary that is gone by the
    // time the catalog calls the source.
    return [printers] { return printers; };
}

TEST(QtPrinterCatalog, ListsInstalledPrintersThenThePdfWriter) {
    // An entry holds the queue name, the description and the default flag. With an empty
    // description the queue name stands in, so plain_q is listed under its own name while sharp_q
    // shows up as its description.
    auto catalog = MakeQtPrinterCatalog(Options(), Source({{"sharp_q", kPaperName, false}, {"plain_q", "", false}}));
    EXPECT_EQ(catalog->DeviceNames(), (QStringList{kPaperName, "plain_q", kPdfName}));
}

TEST(QtPrinterCatalog, PdfWriterIsLeftOutWhenAnInstalledPrinterAnswersToItsName) {
    // A PDF driver installed under the same description, or a queue carrying the name itself.
    auto byDescription =
        MakeQtPrinterCatalog(Options(), Source({{"cups_pdf", kPdfName, true}, {"sharp_q", kPaperName, false}}));
    // The installed driver keeps its place in the source's order, and the name appears once
    // instead of twice.
    EXPECT_EQ(byDescription->DeviceNames(), (QStringList{kPdfName, kPaperName}));

    auto byQueue = MakeQtPrinterCatalog(Options(), Source({{kPdfName, "PDF driver", false}}));
    EXPECT_EQ(byQueue->DeviceNames(), (QStringList{"PDF driver"}));
    // The list shows the description, yet the queue name still selects the entry. The device name
    // then read back proves that the installed queue answered and not the built-in writer, which
    // would report kPdfName.
    ASSERT_TRUE(byQueue->Select(kPdfName));
    EXPECT_EQ(byQueue->Current().DeviceName(), "PDF driver");

    // A name that merely resembles it does not count.
    auto similar = MakeQtPrinterCatalog(Options(), Source({{"q", QStringLiteral("いきなりPDF2"), false}}));
    EXPECT_EQ(similar->DeviceNames(), (QStringList{QStringLiteral("いきなりPDF2"), kPdfName}));
}

TEST(QtPrinterCatalog, CurrentAtStart) {
    struct Case {
        const char* what;
        std::vector<InstalledPrinter> installed;
        QString expected;
    };
    // The rows go down the order of preference: default printer, first installed, PDF writer. In
    // the first row both B and C carry the default flag, and the earlier one wins.
    const Case cases[] = {
        {"the default printer", {{"a", "A", false}, {"b", "B", true}, {"c", "C", true}}, "B"},
        {"the first installed without a default", {{"a", "A", false}, {"b", "B", false}}, "A"},
        {"the PDF writer when nothing is installed", {}, kPdfName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto catalog = MakeQtPrinterCatalog(Options(), Source(c.installed));
        EXPECT_EQ(catalog->Current().DeviceName(), c.expected);
    }
    // A source constructed without a callable is treated like an empty list, so the catalog still
    // has a current printer.
    auto noSource = MakeQtPrinterCatalog(Options(), InstalledPrinterSource());
    EXPECT_EQ(noSource->Current().DeviceName(), kPdfName);
}

TEST(QtPrinterCatalog, SelectMatchesExactlyByDescriptionOrQueueName) {
    auto catalog = MakeQtPrinterCatalog(Options(), Source({{"sharp_q", kPaperName, true}, {"plain_q", "", false}}));
    struct Case {
        QString name;
        bool found;
        QString current;  // the current device afterwards
    };
    // The rows run in order against one catalog, and each starts from the device the row before
    // left current. The first row moves away from the default SHARP printer to the PDF writer; the
    // six misses after it must then leave the PDF writer current, which shows that a failed Select
    // changes nothing. Reordering the rows changes the expected values.
    const Case cases[] = {
        {kPdfName, true, kPdfName},
        {QStringLiteral("sharp ar-266fp spdl2_t1"), false, kPdfName},   // case counts
        {kPaperName + " ", false, kPdfName},                            // a trailing blank counts
        {QStringLiteral("SHARP  AR-266FP SPDL2_T1"), false, kPdfName},  // inner blanks count
        {QStringLiteral("SHARP AR-266FP"), false, kPdfName},            // no prefix match
        {QStringLiteral("いきなりPDF　2"), false, kPdfName},            // full-width blank
        {QString(), false, kPdfName},                                   // the empty name matches nothing
        {"plain_q", true, "plain_q"},
        {"sharp_q", true, kPaperName},  // the queue name of a printer listed by its description
        {kPdfName, true, kPdfName},
        {kPaperName, true, kPaperName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(catalog->Select(c.name), c.found);
        EXPECT_EQ(catalog->Current().DeviceName(), c.current);
    }
}

TEST(QtPrinterCatalog, SelectTakesTheFirstMatchInTheSourcesOrder) {
    auto catalog = MakeQtPrinterCatalog(Options(), Source({{"first", "Office", false}, {"second", "Office", false}}));
    ASSERT_TRUE(catalog->Select("first"));
    // Both printers would report "Office" as their device name, so the test compares addresses.
    // That relies on the catalog keeping each printer object in place while others are selected.
    Printer* first = &catalog->Current();
    ASSERT_TRUE(catalog->Select("second"));
    Printer* second = &catalog->Current();
    ASSERT_NE(first, second);
    // The shared description fits both entries. Since "second" is current at this point, getting
    // the first one back shows that the search starts from the top of the list and not from the
    // current printer.
    ASSERT_TRUE(catalog->Select("Office"));
    EXPECT_EQ(&catalog->Current(), first);
}

TEST(QtPrinterCatalog, PrintersStartWithTheDefaultFontSizeAndKeepTheirState) {
    PrinterCatalogOptions options = Options();
    // Differs from the 10 set by the helper, so a size of 12 can only have come through the
    // options.
    options.defaultFontSize = 12;
    auto catalog = MakeQtPrinterCatalog(options, Source({{"q", "Q", false}}));
    EXPECT_DOUBLE_EQ(catalog->Current().FontSize(), 12);
    // Orientation is changed on Q alone. The PDF writer must still be portrait afterwards, and Q
    // must return in landscape, because settings belong to the single printer and outlast a change
    // of selection.
    catalog->Current().SetOrientation(Orientation::Landscape);
    ASSERT_TRUE(catalog->Select(kPdfName));
    EXPECT_DOUBLE_EQ(catalog->Current().FontSize(), 12);
    EXPECT_EQ(catalog->Current().GetOrientation(), Orientation::Portrait);
    ASSERT_TRUE(catalog->Select("Q"));
    EXPECT_EQ(catalog->Current().GetOrientation(), Orientation::Landscape);
}

// ---------------------------------------------------------------------------------------------
// Font substitution and file names.

TEST(FontSubstitution, GothicNamesResolveToIpaFonts) {
    // Qt keeps font substitutions in one table for the whole process, so this call also affects
    // fonts created by later tests in the same binary.
    InstallFontSubstitutions();
    EXPECT_TRUE(QFont::substitutes(kGothic).contains("IPAGothic", Qt::CaseInsensitive));
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("ＭＳ Ｐゴシック")).contains("IPAPGothic", Qt::CaseInsensitive));
    // The substitutes check above reads just the table, while QFontInfo reports the font really
    // matched. These two lines therefore need the IPA fonts installed on the machine.
    EXPECT_EQ(QFontInfo(QFont(kGothic, 10)).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 10)).family(), "IPAPGothic");
}

TEST(SafeDocumentName, ReplacesWhatAFileNameCannotHold) {
    // Each forbidden character turns into one underscore, control characters included: in the
    // fourth row the tab, the line feed and the DEL at the end give three. Blanks and Japanese
    // text pass unchanged, and an empty name falls back to KEO.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("個人結果 0012 003"), QStringLiteral("個人結果 0012 003")},
        {QStringLiteral("報告/2026:12"), QStringLiteral("報告_2026_12")},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("tab\there\nnew\x7f"), QStringLiteral("tab_here_new_")},
        {QStringLiteral(".."), QStringLiteral("..")},  // harmless after the time stamp
        {QString(), QStringLiteral("KEO")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeDocumentName(c.name), c.expected) << c.name.toStdString();
    }
    // The character takes three bytes in UTF-8, so the name is 900 bytes long. The bound counts
    // bytes because common file systems limit names that way; under 200 bytes there is room for at
    // most 66 of these characters.
    const QString longName(300, QChar(0x8A55));  // 評 × 300
    const QString shortened = SafeDocumentName(longName);
    EXPECT_LT(shortened.toUtf8().size(), 200);
    // The result must be a plain prefix. A cut in the middle of a character's bytes would leave a
    // replacement character at the end and fail here.
    EXPECT_TRUE(longName.startsWith(shortened));
}

// ---------------------------------------------------------------------------------------------
// The built-in PDF writer, checked with the poppler tools.

struct ToolResult {
    // Stays false only when the executable is missing. A tool that hangs or crashes counts as
    // available with empty output, so the test fails instead of being skipped.
    bool available = false;
    QString output;
};

// Runs one poppler tool to its end and returns its standard output as UTF-8 text. The absolute
// path makes the result independent of PATH.
ToolResult RunTool(const QString& tool, const QStringList& arguments) {
    const QString path = QStringLiteral("/usr/bin/") + tool;
    if (!QFileInfo(path).isExecutable()) {
        return {};
    }
    QProcess process;
    process.start(path, arguments);
    // Covers a tool that does not start, runs longer than 30 seconds or crashes. ADD_FAILURE is
    // used because GoogleTest's fatal assertions cannot stand in a function that returns a value;
    // the caller goes on with empty output.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << tool.toStdString() << " did not finish";
        return {true, QString()};
    }
    // A non-zero exit code is recorded as a failure, but the output is still returned so that the
    // caller's own checks can show what the tool printed.
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return {true, QString::fromUtf8(process.readAllStandardOutput())};
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body itself. It also declares the result variable in the caller's scope, so each use in one
// scope needs a different name. Checks that work without the tool belong before the first use,
// since a skip ends the test there.
#define KEO_RUN_TOOL(result, tool, ...)                                                \
    const ToolResult result = RunTool(QStringLiteral(tool), QStringList{__VA_ARGS__}); \
    if (!result.available) {                                                           \
        GTEST_SKIP() << "/usr/bin/" tool " (poppler-utils) is not installed";          \
    }

// The page size in points from pdfinfo's "Page size:  595.276 x 841.89 pts (A4)".
QSizeF PageSize(const QString& pdfinfo) {
    const QRegularExpression pattern(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = pattern.match(pdfinfo);
    // Without a match the result is an invalid size of -1 by -1. Neither the comparison with A4
    // nor the width-below-height check can pass by accident on it.
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

constexpr double kPointsPerMm = 72.0 / 25.4;

// Gives each test a temporary directory and a PDF printer that writes into a subfolder of it. The
// subfolder is deliberately not created here, so tests can observe when the printer makes it.
class PdfFilePrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable directory.
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QStringLiteral("/PDF");
        printer_ = MakePdfFilePrinter(kPdfName, folder_, 10);
        printer_->SetFontName(kGothic);
    }

    // Hidden files are included so that a leftover temporary file would be noticed. Sorting by
    // name equals printing order, because names start with the time and a running number; tests
    // index the list on that basis. A missing folder gives an empty list.
    QStringList Files() const { return QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString FilePath(const QString& name) const { return folder_ + "/" + name; }

    // Coordinates are millimetres from the top left of the printable area, which begins 5 mm
    // inside the page. (10, 10) therefore puts the top of the text 15 mm from both paper edges.
    void PrintAt(double x, double y, const QString& text) {
        printer_->SetCurrentX(x);
        printer_->SetCurrentY(y);
        printer_->PrintText(text);
    }

    // Members are destroyed in reverse order, so the printer goes first and can still drop an open
    // document before the directory is removed.
    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<Printer> printer_;
};

TEST_F(PdfFilePrinterTest, OneFilePerDocumentNamedByTimeAndDocument) {
    // Taken before and after printing to bracket the stamps in the file names. The format has a
    // fixed width with the largest unit first, so comparing the strings compares the times.
    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    EXPECT_FALSE(QFileInfo::exists(folder_));  // created when the first file is written

    printer_->SetDocumentName(QStringLiteral("個人結果 0012 003"));
    PrintAt(10, 10, QStringLiteral("評価結果 様"));
    printer_->EndDocument();
    ASSERT_EQ(Files().size(), 1);

    // The second document's name sorts before the first's; the files still sort in order.
    printer_->SetDocumentName(QStringLiteral("報告 0012 003"));
    PrintAt(10, 10, QStringLiteral("二枚目"));
    printer_->Line(0, 0, 100, 0);
    printer_->EndDocument();
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");

    const QStringList files = Files();  // sorted by name, and nothing else in the folder
    ASSERT_EQ(files.size(), 2);
    // The groups are the time stamp, a three-digit number and the document name.
    const QRegularExpression pattern(QStringLiteral("^(\\d{8}-\\d{6})-(\\d{3}) (.*)\\.pdf$"));
    const QRegularExpressionMatch first = pattern.match(files[0]);
    const QRegularExpressionMatch second = pattern.match(files[1]);
    ASSERT_TRUE(first.hasMatch()) << files[0].toStdString();
    ASSERT_TRUE(second.hasMatch()) << files[1].toStdString();
    EXPECT_EQ(first.captured(3), QStringLiteral("個人結果 0012 003"));
    EXPECT_EQ(second.captured(3), QStringLiteral("報告 0012 003"));
    EXPECT_GE(first.captured(1), before);
    EXPECT_LE(second.captured(1), after);
    // Both files may be written within the same second and share a stamp. The rising number is
    // what keeps them in printing order then.
    EXPECT_LT(first.captured(2).toInt(), second.captured(2).toInt());

    KEO_RUN_TOOL(info1, "pdfinfo", FilePath(files[0]));
    EXPECT_TRUE(info1.output.contains(QRegularExpression("Pages:\\s+1\\n"))) << info1.output.toStdString();
    EXPECT_TRUE(info1.output.contains(QStringLiteral("個人結果 0012 003"))) << "title";
    const QSizeF a4 = PageSize(info1.output);
    EXPECT_NEAR(a4.width(), 210 * kPointsPerMm, 1);
    EXPECT_NEAR(a4.height(), 297 * kPointsPerMm, 1);

    KEO_RUN_TOOL(text1, "pdftotext", FilePath(files[0]), "-");
    EXPECT_TRUE(text1.output.contains(QStringLiteral("評価結果 様"))) << text1.output.toStdString();
    KEO_RUN_TOOL(text2, "pdftotext", FilePath(files[1]), "-");
    EXPECT_TRUE(text2.output.contains(QStringLiteral("二枚目")));
    EXPECT_FALSE(text2.output.contains(QStringLiteral("評価結果")));  // each document alone

    // The printer was asked for the full-width Gothic name. Finding IPAGothic in the file shows
    // that the substitution holds in the PDF output as well.
    KEO_RUN_TOOL(fonts, "pdffonts", FilePath(files[0]));
    EXPECT_TRUE(fonts.output.contains("IPAGothic")) << fonts.output.toStdString();
}

TEST_F(PdfFilePrinterTest, LandscapeTakesEffectWithTheNextDocument) {
    printer_->SetDocumentName("portrait");
    PrintAt(0, 0, "A");
    printer_->SetOrientation(Orientation::Landscape);  // the open document stays portrait
    PrintAt(0, 10, "B");
    printer_->EndDocument();
    printer_->SetDocumentName("landscape");
    PrintAt(0, 0, "C");
    printer_->EndDocument();

    const QStringList files = Files();
    ASSERT_EQ(files.size(), 2);
    // The running number puts the portrait document first although "landscape" comes earlier in
    // the alphabet.
    KEO_RUN_TOOL(portrait, "pdfinfo", FilePath(files[0]));
    KEO_RUN_TOOL(landscape, "pdfinfo", FilePath(files[1]));
    const QSizeF p = PageSize(portrait.output);
    const QSizeF l = PageSize(landscape.output);
    EXPECT_LT(p.width(), p.height()) << portrait.output.toStdString();
    EXPECT_NEAR(l.width(), 297 * kPointsPerMm, 1) << landscape.output.toStdString();
    EXPECT_NEAR(l.height(), 210 * kPointsPerMm, 1);
    // Changing the layout between documents must not leave a blank page in the new file.
    EXPECT_TRUE(landscape.output.contains(QRegularExpression("Pages:\\s+1\\n")));
}

// A word's box from pdftotext -bbox: <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>.
struct WordBox {
    // Stays false when the word is absent. Tests assert it first, since a box of zeros would give
    // misleading position errors.
    bool found = false;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Looks up one word and returns its box in points, measured from the top left of the page. The
// text has to match a whole word element, so it must be a term without blanks; a repeated word
// yields its first occurrence. Escaping makes punctuation in the word count literally.
WordBox FindWord(const QString& bboxHtml, const QString& word) {
    const QRegularExpression pattern(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                    "yMax=\"([0-9.]+)\">%1</word>")
                                         .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch m = pattern.match(bboxHtml);
    if (!m.hasMatch()) {
        return {};
    }
    return {true, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble()};
}

TEST_F(PdfFilePrinterTest, TextTopSitsAtTheCurrentYInsideTheMargins) {
    printer_->SetDocumentName("placement");
    PrintAt(0, 0, QStringLiteral("評価結果"));  // the very top left of the printable area
    printer_->SetFontSize(20);
    PrintAt(50, 100, QStringLiteral("大きい"));
    printer_->EndDocument();
    const QStringList files = Files();
    ASSERT_EQ(files.size(), 1);

    KEO_RUN_TOOL(bbox, "pdftotext", "-bbox", FilePath(files[0]), "-");
    // 5 mm are about 14.2 points. Text at (0, 0) is expected there, and text at (50, 100) at about
    // 155.9 points across and 297.6 points down.
    const double margin = 5 * kPointsPerMm;
    const WordBox top = FindWord(bbox.output, QStringLiteral("評価結果"));
    ASSERT_TRUE(top.found) << bbox.output.toStdString();
    EXPECT_NEAR(top.xMin, margin, 1);
    EXPECT_NEAR(top.yMin, margin, 1.5);         // the top of the text, not its baseline
    EXPECT_NEAR(top.yMax - top.yMin, 10, 1.5);  // 10 points stay 10 points
    EXPECT_NEAR(top.xMax - top.xMin, 40, 1.5);  // four full-width characters of 10 points

    const WordBox big = FindWord(bbox.output, QStringLiteral("大きい"));
    ASSERT_TRUE(big.found) << bbox.output.toStdString();
    EXPECT_NEAR(big.xMin, margin + 50 * kPointsPerMm, 1);
    EXPECT_NEAR(big.yMin, margin + 100 * kPointsPerMm, 2);
    EXPECT_NEAR(big.yMax - big.yMin, 20, 2);
}

TEST_F(PdfFilePrinterTest, NothingDrawnWritesNoFile) {
    printer_->SetDocumentName("empty");
    // Ending twice with nothing drawn must be harmless and must not even create the folder.
    printer_->EndDocument();
    printer_->EndDocument();
    EXPECT_FALSE(QFileInfo::exists(folder_));
    // State changes alone draw nothing either.
    printer_->SetFontSize(14);
    printer_->SetCurrentY(20);
    printer_->EndDocument();
    EXPECT_FALSE(QFileInfo::exists(folder_));
}

TEST_F(PdfFilePrinterTest, AnUnfinishedDocumentLeavesNoFile) {
    printer_->SetDocumentName("unfinished");
    PrintAt(0, 0, "half");
    printer_->Box(0, 0, 50, 50);
    printer_.reset();  // the run ends before EndDocument
    // The check holds whether or not the folder was created for the unfinished document, because
    // listing a missing folder gives nothing.
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PdfFilePrinterTest, UnsafeDocumentNameMakesASafeFileName) {
    printer_->SetDocumentName(QStringLiteral("報告/2026:12 ../x"));
    PrintAt(0, 0, "x");
    printer_->EndDocument();
    const QStringList files = Files();
    ASSERT_EQ(files.size(), 1);
    // Both slashes and the colon become underscores while the dots and the blank stay. The blank
    // at the start of the expected ending is the one separating the running number from the name.
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(" 報告_2026_12 .._x.pdf"))) << files[0].toStdString();
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());  // nothing escaped the folder

    printer_->SetDocumentName(QString());
    PrintAt(0, 0, "y");
    printer_->EndDocument();
    ASSERT_EQ(Files().size(), 2);
    EXPECT_TRUE(Files()[1].endsWith(" KEO.pdf")) << Files()[1].toStdString();
}

TEST_F(PdfFilePrinterTest, LinesAndBoxesDrawWithoutPages) {
    // No text is printed in this test: a box or a line alone must be enough to open a document and
    // produce its page.
    printer_->SetDocumentName("lines");
    printer_->SetLineWidth(5);
    // The 5 mm margin on each side leaves 210 - 10 = 200 by 297 - 10 = 287 mm. The line drawn
    // below at 143.5 is halfway down.
    printer_->Box(0, 0, 200, 287);  // the whole printable area of A4 portrait
    printer_->SetLineWidth(0);      // still a visible line
    printer_->Line(0, 143.5, 200, 143.5);
    printer_->EndDocument();
    ASSERT_EQ(Files().size(), 1);
    KEO_RUN_TOOL(info, "pdfinfo", FilePath(Files()[0]));
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.output.toStdString();
}

TEST_F(PdfFilePrinterTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file stands where a parent folder is needed, so creating the folder fails for any
    // user, which removing write permission would not guarantee.
    QFile blocker(dir_.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto printer = MakePdfFilePrinter(kPdfName, blocker.fileName() + "/PDF", 10);
    printer->SetDocumentName("x");
    try {
        // Creating the printer succeeds and the first drawing call raises the error, as that is
        // when the folder is made.
        printer->PrintText("x");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("作成できません"))) << error.Message().toStdString();
    }
    // The failed drawing must leave no half-open document behind, or this call would have
    // something to finish and could throw outside the try block.
    printer->EndDocument();  // nothing to end
}

// ---------------------------------------------------------------------------------------------
// Runs: the documents between BeginRun and EndRun go into one file.

// "Page    2 size: 841.89 x 595.276 pts (A4)" of pdfinfo -f 1 -l N, page by page.
std::vector<QSizeF> PageSizes(const QString& pdfinfo) {
    std::vector<QSizeF> sizes;
    // Given a page range, pdfinfo numbers its size lines, which the single-page pattern of
    // PageSize does not match. Matches come in the order of the output, so the index in the result
    // is the page number minus one.
    const QRegularExpression pattern(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(pdfinfo); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    return sizes;
}

TEST_F(PdfFilePrinterTest, ARunIsOneFileWithItsPagesInOrderEachInItsOrientation) {
    // Declared before the scoped logging object so that it outlives it. The same order is needed
    // wherever a log is attached.
    PrintLog log;
    const ScopedPrintLog logging(log, *printer_);
    const struct {
        const char* text;
        Orientation orientation;
    } pages[] = {{"一頁目", Orientation::Portrait},
                 {"二頁目", Orientation::Landscape},
                 {"三頁目", Orientation::Portrait},
                 {"四頁目", Orientation::Landscape}};
    printer_->BeginRun();
    printer_->SetDocumentName(QStringLiteral("報告作成 0012 003"));
    for (const auto& page : pages) {
        // Set while no document is open, so it applies to the page about to be drawn.
        printer_->SetOrientation(page.orientation);
        PrintAt(10, 10, QString::fromUtf8(page.text));
        printer_->EndDocument();
        // The first document names the run's file. Renaming after each page shows that later names
        // have no effect on it.
        printer_->SetDocumentName(QStringLiteral("not the file's name"));
    }
    EXPECT_TRUE(Files().isEmpty()) << "nothing is written before the run ends";
    printer_->EndRun();

    const QStringList files = Files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(" 報告作成 0012 003.pdf"))) << files[0].toStdString();
    EXPECT_EQ(log.Files(), QStringList{FilePath(files[0])});
    EXPECT_EQ(log.Documents(), 4);

    // The range reaches beyond the four expected pages, so a surplus page would appear in the list
    // of sizes.
    KEO_RUN_TOOL(info, "pdfinfo", "-f", "1", "-l", "9", FilePath(files[0]));
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+4\\n"))) << info.output.toStdString();
    const std::vector<QSizeF> sizes = PageSizes(info.output);
    // Fatal, because the loop uses the same index for the sizes and for the table of pages.
    ASSERT_EQ(sizes.size(), std::size(pages)) << info.output.toStdString();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(pages[i].text);
        const bool landscape = pages[i].orientation == Orientation::Landscape;
        EXPECT_NEAR(sizes[i].width(), (landscape ? 297 : 210) * kPointsPerMm, 1);
        EXPECT_NEAR(sizes[i].height(), (landscape ? 210 : 297) * kPointsPerMm, 1);
        const QString number = QString::number(i + 1);
        KEO_RUN_TOOL(text, "pdftotext", "-f", number, "-l", number, FilePath(files[0]), "-");
        // Trimming removes the line end and the form feed that pdftotext adds after a page.
        // Equality then proves that the page holds its own text and nothing from its neighbours.
        EXPECT_EQ(text.output.trimmed(), QString::fromUtf8(pages[i].text));
    }
    // The text keeps its place on a page that follows one of the other orientation.
    KEO_RUN_TOOL(bbox, "pdftotext", "-f", "2", "-l", "2", "-bbox", FilePath(files[0]), "-");
    const WordBox second = FindWord(bbox.output, QStringLiteral("二頁目"));
    ASSERT_TRUE(second.found) << bbox.output.toStdString();
    EXPECT_NEAR(second.xMin, (5 + 10) * kPointsPerMm, 1);
    EXPECT_NEAR(second.yMin, (5 + 10) * kPointsPerMm, 1.5);
}

TEST_F(PdfFilePrinterTest, EachRunIsItsOwnFileAndDocumentsOutsideARunStayFilesOfTheirOwn) {
    for (const char* evaluator : {"001", "002"}) {
        printer_->BeginRun();
        printer_->SetDocumentName(QStringLiteral("個人結果 0001 %1").arg(evaluator));
        PrintAt(0, 0, "a");
        printer_->EndDocument();
        // No name is set for the second document; it joins the run's file as page 2.
        PrintAt(0, 0, "b");
        printer_->EndDocument();
        printer_->EndRun();
    }
    printer_->SetDocumentName(QStringLiteral("単独"));
    PrintAt(0, 0, "c");
    printer_->EndDocument();
    printer_->BeginRun();  // a run that draws nothing writes nothing
    printer_->EndRun();

    const QStringList files = Files();
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith(" 個人結果 0001 001.pdf"));
    EXPECT_TRUE(files[1].endsWith(" 個人結果 0001 002.pdf"));
    EXPECT_TRUE(files[2].endsWith(" 単独.pdf"));
    // Two documents in each run make two pages, and the one printed outside a run makes a single
    // page.
    const int pagesOf[] = {2, 2, 1};
    for (int i = 0; i < 3; ++i) {
        KEO_RUN_TOOL(info, "pdfinfo", FilePath(files[i]));
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pagesOf[i]))))
            << files[i].toStdString() << info.output.toStdString();
    }
}

TEST_F(PdfFilePrinterTest, AnAbandonedRunLeavesNoFileAndTheNextRunIsWhole) {
    printer_->BeginRun();
    printer_->SetDocumentName("abandoned");
    PrintAt(0, 0, "first page");
    printer_->EndDocument();
    // The second document is still open when the run is abandoned. Both it and the finished first
    // page must be dropped.
    PrintAt(0, 0, "half of the second");
    printer_->AbandonRun();
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());

    {
        // PrintRun begins a run when constructed and ends it in Finish. Destroyed without Finish,
        // it abandons the run, which covers an early return and an exception alike.
        PrintRun run(*printer_);
        printer_->SetDocumentName("whole");
        PrintAt(0, 0, "whole");
        printer_->EndDocument();
        // Leaving the scope without Finish is a failure: the run is dropped.
    }
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());

    PrintRun run(*printer_);
    // No name is set in this run, so the file takes "whole", set during the dropped run. The name
    // survives while the dropped page does not: the text found below is "kept" alone.
    PrintAt(0, 0, "kept");
    printer_->EndDocument();
    run.Finish();
    const QStringList files = Files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(" whole.pdf"));
    KEO_RUN_TOOL(text, "pdftotext", FilePath(files[0]), "-");
    EXPECT_EQ(text.output.trimmed(), QStringLiteral("kept"));
}

// Two presses at once, each with its own log: a printer counts its runs, pages and files in the log
// it was handed only, and when the hand-over ends it reports to the log it had before.
TEST_F(PdfFilePrinterTest, APrinterReportsToTheLogItWasHandedOnly) {
    const QString otherName = QStringLiteral("別のPDF");
    const QString otherFolder = dir_.path() + QStringLiteral("/other");
    const std::unique_ptr<Printer> other = MakePdfFilePrinter(otherName, otherFolder, 10);
    other->SetFontName(kGothic);
    // Prints a complete run of one document, so each call adds one run, one document and one file
    // to whichever log the printer holds.
    const auto printOne = [](Printer& printer, const QString& name) {
        PrintRun run(printer);
        printer.SetDocumentName(name);
        printer.SetCurrentX(0);
        printer.SetCurrentY(0);
        printer.PrintText(name);
        printer.EndDocument();
        run.Finish();
    };
    // The document names of the files a log names, in order ("20270103-221500-001 一つ目.pdf").
    const auto documents = [](const PrintLog& log) {
        QStringList names;
        for (const QString& path : log.Files()) {
            const QString file = QFileInfo(path).completeBaseName();
            // Time stamp, number and their hyphens take 19 characters, so the first blank is at
            // index 19 and the name starts at 20. Searching for the first blank keeps later blanks
            // within a document name.
            names << file.mid(file.indexOf(u' ') + 1);
        }
        return names;
    };

    PrintLog mine;
    PrintLog theirs;
    {
        const ScopedPrintLog logging(mine, *printer_);
        {
            const ScopedPrintLog otherLogging(theirs, *other);
            printOne(*printer_, QStringLiteral("一つ目"));
            printOne(*other, QStringLiteral("よその一つ目"));
            printOne(*other, QStringLiteral("よその二つ目"));
        }
        EXPECT_EQ(other->Log(), nullptr);
        // With no log attached the printer still prints and writes its file; the run simply
        // appears in no count.
        printOne(*other, QStringLiteral("誰も数えない"));
        {
            // The inner log replaces the outer one on the same printer instead of adding to it, so
            // this run counts in theirs and not in mine.
            const ScopedPrintLog lent(theirs, *printer_);
            printOne(*printer_, QStringLiteral("貸した"));
        }
        EXPECT_EQ(printer_->Log(), &mine);
        printOne(*printer_, QStringLiteral("二つ目"));
    }
    EXPECT_EQ(printer_->Log(), nullptr);
    printOne(*printer_, QStringLiteral("後の"));

    EXPECT_EQ(mine.RunsBegun(), 2);
    EXPECT_EQ(mine.RunsEnded(), 2);
    EXPECT_EQ(mine.Documents(), 2);
    EXPECT_EQ(mine.DeviceNames(), QStringList{kPdfName});
    EXPECT_EQ(documents(mine), (QStringList{"一つ目", "二つ目"}));
    EXPECT_EQ(theirs.RunsEnded(), 3);
    EXPECT_EQ(theirs.Documents(), 3);
    // A device is named once, in order of first use: the other printer ended two documents in this
    // log but appears a single time, followed by the lent one.
    EXPECT_EQ(theirs.DeviceNames(), (QStringList{otherName, kPdfName}));
    EXPECT_EQ(documents(theirs), (QStringList{"よその一つ目", "よその二つ目", "貸した"}));
    // Files from one printer: two counted in mine, one lent to theirs and one after all logs were
    // gone. The other printer wrote two counted files and one uncounted.
    EXPECT_EQ(Files().size(), 4);  // the files were written whoever counted them
    EXPECT_EQ(QDir(otherFolder).entryList(QDir::Files).size(), 3);
}

// 中止 in a press of one long document stops it after the page being printed: the run is
// abandoned, so no file is left, and no later page is drawn.
TEST_F(PdfFilePrinterTest, ACancelInAOneDocumentPressStopsBetweenPagesAndLeavesNoFile) {
    PrintLog log;
    // With a single run there is no later BeginRun at which a stop could take effect, so it has to
    // come between the pages.
    log.SetExpectedRuns(1);
    // Returning false asks for the stop. The callback agrees at counts of 0, 1 and 2 and refuses
    // once the third document has been counted.
    log.SetProgress([](const PrintLog& l) { return l.Documents() < 3; });  // 中止 during page 3
    const ScopedPrintLog logging(log, *printer_);
    int pagesDrawn = 0;
    try {
        PrintRun run(*printer_);
        printer_->SetDocumentName(QStringLiteral("分析出力 0001"));
        for (int page = 1; page <= 635; ++page) {
            PrintAt(0, 0, QStringLiteral("page %1").arg(page));
            // Counted before EndDocument, so the third page is included even if that call throws.
            ++pagesDrawn;
            printer_->EndDocument();
        }
        run.Finish();
        ADD_FAILURE() << "the press ran to its end";
    } catch (const PrintCancelled&) {
    }
    EXPECT_EQ(pagesDrawn, 3);
    EXPECT_EQ(log.Documents(), 3);
    EXPECT_EQ(log.RunsEnded(), 0);
    EXPECT_TRUE(log.Files().isEmpty());
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PdfFilePrinterTest, AFailedWriteIsAnErrorNamingTheFileAndLeavesNoFile) {
    ASSERT_TRUE(QDir().mkpath(folder_));
    // A file already in the folder must survive the failed write with its contents intact;
    // cleaning up may touch just the file being written.
    QFile older(FilePath("older.pdf"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older file");
    older.close();

    PrintLog log;
    const ScopedPrintLog logging(log, *printer_);
    QString message;
    {
        PrintRun run(*printer_);
        printer_->SetDocumentName(QStringLiteral("個人結果 0001 001"));
        PrintAt(0, 0, QStringLiteral("評価結果"));  // the embedded font alone is far above the limit
        printer_->EndDocument();
        // Set after EndDocument so that the write in Finish is what meets the 512-byte limit. The
        // limit ends with the enclosing block, before the folder is examined.
        const test::FileSizeLimit limit(512);
        try {
            run.Finish();
            ADD_FAILURE() << "the write did not fail";
        } catch (const Error& error) {
            // Kept for after the block, when the limit is lifted and the unfinished run has been
            // abandoned.
            message = error.Message();
        }
    }
    // The message must tell the user what kind of file failed, why, in which folder and under
    // which name.
    EXPECT_TRUE(message.contains(QStringLiteral("PDFファイル"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("ファイルの大きさが上限を超えます"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder_))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("個人結果 0001 001.pdf"))) << message.toStdString();
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{"older.pdf"});
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "an older file");
    EXPECT_TRUE(log.Files().isEmpty());
    // A run whose Finish throws does not count as ended, so the log reports no success for it.
    EXPECT_EQ(log.RunsEnded(), 0);
}

// ---------------------------------------------------------------------------------------------
// The print log: progress, cancelling between runs, where the output went.

TEST(PrintLog, CancelTakesEffectWhenTheNextRunBegins) {
    PrintLog log;
    log.SetExpectedRuns(3);
    std::vector<std::pair<int, int>> seen;
    log.SetProgress([&](const PrintLog& l) {
        // True at the start, when no run has ended, and false at the report made after the first
        // run. The stop is then merely remembered until another run begins.
        seen.emplace_back(l.RunsEnded(), l.Documents());
        return l.RunsEnded() < 1;  // asks to stop once the first run is done
    });
    // Nothing is drawn with this printer, so its folder is not created.
    auto printer = MakePdfFilePrinter(kPdfName, QDir::tempPath() + "/keo-unused-pdf", 10);
    const ScopedPrintLog logging(log, *printer);
    PrintRun first(*printer);
    first.Finish();
    EXPECT_TRUE(log.CancelRequested());
    // The exception comes from the constructor, before the run is counted: RunsBegun stays at 1.
    // The callback is not asked again either, which leaves the two reports (0, 0) and (1, 0).
    EXPECT_THROW(PrintRun second(*printer), PrintCancelled);
    EXPECT_EQ(log.RunsBegun(), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
}

TEST(PrintLog, DestinationLinesNameThePrintersOrTheFolderAndFiles) {
    // Serves as text for the expected lines; no file is created, since the log works with the
    // paths it is given.
    const QString folder = QDir::tempPath() + "/keo-pdf";
    struct Case {
        const char* name;
        QStringList printers;
        QStringList files;
        int maxNames;
        // A limit of -1 names every file. As soon as files were written, the folder and file names
        // take the place of the printer, which is why kPdfName is missing from the expected lines.
        // With three files and a limit of 1, one is named and the last line counts the other 2.
        QStringList expected;
    } cases[] = {
        {"nothing printed", {}, {}, -1, {}},
        {"paper", {"SHARP"}, {}, -1, {QStringLiteral("出力先：プリンター「SHARP」")}},
        {"two printers", {"A", "B"}, {}, -1, {QStringLiteral("出力先：プリンター「A」「B」")}},
        {"files",
         {kPdfName},
         {folder + "/1.pdf", folder + "/2.pdf"},
         -1,
         {QStringLiteral("出力先：") + QDir::toNativeSeparators(folder), "1.pdf", "2.pdf"}},
        {"files beyond the limit",
         {kPdfName},
         {folder + "/1.pdf", folder + "/2.pdf", folder + "/3.pdf"},
         1,
         {QStringLiteral("出力先：") + QDir::toNativeSeparators(folder), "1.pdf", QStringLiteral("ほか 2 ファイル")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintLog log;
        // The log is fed directly, without a printer, in the way a printer would report its
        // documents and files.
        for (const QString& printer : c.printers) {
            log.DocumentEnded(printer);
        }
        for (const QString& file : c.files) {
            log.FileWritten(file);
        }
        EXPECT_EQ(log.DestinationLines(c.maxNames), c.expected);
    }
}

TEST(QtPrinterCatalogPdf, TheCatalogsPdfWriterWritesIntoTheConfiguredFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/PDF";
    // With nothing installed the PDF writer is current from the start, so no Select is needed. The
    // reference taken next belongs to the catalog and must not be used after it is gone.
    auto catalog = MakeQtPrinterCatalog(Options(folder), Source({}));
    Printer& pdf = catalog->Current();
    pdf.SetDocumentName(QStringLiteral("分析 0001"));
    pdf.PrintText("x");
    pdf.EndDocument();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(" 分析 0001.pdf")));
}

}  // namespace
}  // namespace keo::platform
