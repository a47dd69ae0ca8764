// One press of an output screen's action button: the question about a missing paper printer,
// where the output went, the remembered output kind.

#include <QDir>
#include <QRegularExpression>
#include <optional>

#include "common/common.h"
#include "output/output_frame_screen.h"
#include "output/print_preview_screen.h"
#include "output/print_progress_screen.h"
#include "output/progress_text.h"
#include "platform/error.h"
#include "platform/printer.h"
#include "platform/qt_printers.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "support/fixture.h"
#include "support/tool_test.h"

namespace keo::test {
namespace {

// This one name registers the screen, opens it and titles its messages, so the expected title of
// the printer question below is the same constant.
const QString kPressScreen = QStringLiteral("出力テスト");

// Prints two runs (evaluators) of two pages each on the chosen printer, then says it is done.
class PressScreen : public output::OutputFrameScreen {
  public:
    PressScreen()
        : OutputFrameScreen({kPressScreen, QStringLiteral("評価回数"), false, true, QStringLiteral("Command9"),
                             QStringLiteral("テスト印刷")}) {}
    int actions = 0;
    int pagesPerRun = 2;
    // The page during which the user presses the progress dialog's 中止; 0: never.
    int cancelAtPage = 0;
    // One run of pagesPerRun pages, as the outputs without an evaluator list print.
    bool oneDocument = false;
    // A printer the action did not select, on which it ends a page of its own first, with the log
    // handed to it when there is one: what another press prints meanwhile.
    platform::Printer* elsewhere = nullptr;
    platform::PrintLog* elsewhereLog = nullptr;

  protected:
    void ActionClick() override {
        ++actions;
        platform::Printer& printer = SelectOutputPrinter();
        int pages = 0;
        if (oneDocument) {
            PressLog()->SetExpectedRuns(1);
        }
        if (elsewhere != nullptr) {
            std::optional<platform::ScopedPrintLog> logging;
            if (elsewhereLog != nullptr) {
                logging.emplace(*elsewhereLog, *elsewhere);
            }
            elsewhere->PrintText(QStringLiteral("よその頁"));
            elsewhere->EndDocument();
        }
        const std::vector<const char*> evaluators =
            oneDocument ? std::vector<const char*>{"001"} : std::vector<const char*>{"001", "002"};
        for (const char* evaluator : evaluators) {
            printer.SetDocumentName(QStringLiteral("テスト 0001 %1").arg(evaluator));
            platform::PrintRun run(printer);
            for (int page = 1; page <= pagesPerRun; ++page) {
                printer.SetCurrentX(0);
                printer.SetCurrentY(0);
                printer.PrintText(QStringLiteral("%1 の %2 ページ").arg(evaluator).arg(page));
                if (++pages == cancelAtPage) {
                    auto* progress =
                        dynamic_cast<output::PrintProgress*>(findChild<QDialog*>(QStringLiteral("PrintProgress")));
                    ASSERT_NE(progress, nullptr);
                    progress->Command1->click();
                }
                Frame().EndDocument();
            }
            run.Finish();
        }
        common::ShowInformation(Completion(QStringLiteral(" 印刷終了")), kPressScreen);
    }
};

class OutputPressTest : public KeoTest {
  protected:
    PressScreen* Open() {
        screens.Register(kPressScreen, [] { return new PressScreen(); });
        auto* screen = Show<PressScreen>(kPressScreen);
        messages.Clear();  // no tasks: the frame's own message
        return screen;
    }
    std::size_t DocumentsOn(const QString& device) { return printers->Get(device).Documents().size(); }
    // The real catalog with no installed printer in place of the recording one: its PDF device is
    // the built-in writer, into folder. The test puts the recording catalog back.
    static std::unique_ptr<platform::PrinterCatalog> UseTheBuiltInPdfWriter(const QString& folder) {
        platform::PrinterCatalogOptions options;
        options.pdfFolder = folder;
        options.pdfDeviceName = kPdfDevice;
        std::unique_ptr<platform::PrinterCatalog> real =
            platform::MakeQtPrinterCatalog(options, [] { return std::vector<platform::InstalledPrinter>{}; });
        platform::CurrentServices().printers = real.get();
        return real;
    }
};

// Each case sets the paper device and the output kind, presses once, and checks the question, the
// printer that received the pages and the caption left on Command17. The question is expected only
// when paper is chosen and its printer is missing.
TEST_F(OutputPressTest, AMissingPaperPrinterIsAskedAboutBeforePrinting) {
    const QString missing = QStringLiteral("別室のプリンター");
    struct Case {
        const char* name;
        QString paperDevice;
        bool choosePdf;
        std::optional<platform::Answer> answer;  // the question's answer; none: no question
        QString printedOn;                       // empty: nothing printed
        QString captionAfter;
    } cases[] = {
        {"installed paper printer", kPaperDevice, false, std::nullopt, kPaperDevice, "印刷"},
        {"missing, to PDF", missing, false, platform::Answer::Yes, kPdfDevice, "PDF"},
        {"missing, not printed", missing, false, platform::Answer::No, QString(), "印刷"},
        {"missing, PDF chosen", missing, true, std::nullopt, kPdfDevice, "PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for each case before the screen opens, so no case depends on
        // what the one before it left behind.
        settings->SetValue(platform::setting::kPaperDeviceName, c.paperDevice);
        settings->SetValue(platform::setting::kOutputKind, c.choosePdf ? "PDF" : "印刷");
        // Both printers are emptied because the document counts below are absolute and the
        // recorded documents would otherwise add up over the cases.
        printers->Get(kPdfDevice).Clear();
        printers->Get(kPaperDevice).Clear();
        PressScreen* screen = Open();
        if (c.answer) {
            // The answer has to be queued before the click, since the question is asked and
            // answered while click() runs.
            messages.AnswerNext(*c.answer);
        }
        screen->ActionButton->click();

        const std::vector<ShownMessage>& shown = messages.Shown();
        if (c.answer) {
            // The assertion guards the front() calls below, which are undefined on an empty
            // vector.
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front().text,
                      QStringLiteral("用紙プリンター「別室のプリンター」が見つかりません。PDF に出力しますか？"));
            EXPECT_EQ(shown.front().title, kPressScreen);
            EXPECT_EQ(shown.front().buttons, platform::Buttons::YesNo);
        }
        // With the answer No nothing is printed and ActionClick is not entered, so the question
        // belongs to the frame and comes before the action. In the other cases one press gives one
        // action and 2 evaluators × 2 pages = 4 documents on one printer and 0 on the other.
        EXPECT_EQ(screen->actions, c.printedOn.isEmpty() ? 0 : 1);
        EXPECT_EQ(DocumentsOn(kPdfDevice), c.printedOn == kPdfDevice ? 4u : 0u);
        EXPECT_EQ(DocumentsOn(kPaperDevice), c.printedOn == kPaperDevice ? 4u : 0u);
        EXPECT_EQ(screen->Command17->text(), c.captionAfter);
        screens.UnloadAll();
        ProcessEvents();
        messages.Clear();
    }
}

TEST_F(OutputPressTest, TheCompletionMessageSaysWhereTheOutputWent) {
    // The paper printer: its name.
    PressScreen* screen = Open();
    screen->ActionButton->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral(" 印刷終了\n出力先：プリンター「%1」").arg(kPaperDevice));
    screens.UnloadAll();
    ProcessEvents();
    messages.Clear();

    // The built-in PDF writer: the folder, then each evaluator's file with its two pages.
    const QString folder = output::OutputFrameScreen::PdfFolder();
    const std::unique_ptr<platform::PrinterCatalog> real = UseTheBuiltInPdfWriter(folder);
    screen = Open();
    screen->Command17->click();  // PDF
    screen->ActionButton->click();
    platform::CurrentServices().printers = printers.get();

    ASSERT_EQ(messages.Shown().size(), 1u);
    const QStringList lines = messages.Last().text.split(u'\n');
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(lines, (QStringList{" 印刷終了", QStringLiteral("出力先：") + QDir::toNativeSeparators(folder)} + files));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_TRUE(files[i].endsWith(QStringLiteral(" テスト 0001 00%1.pdf").arg(i + 1)));
        const QString path = folder + u'/' + files[i];
        EXPECT_TRUE(PopplerText("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+2\\n")));
        EXPECT_EQ(PopplerText("pdftotext", {"-f", "2", "-l", "2", path, "-"}).trimmed(),
                  QStringLiteral("00%1 の 2 ページ").arg(i + 1));
    }
}

// The press counts what the printer it selected printed, and nothing else: a page ended meanwhile
// on another printer, reporting to no log or to another press's log, is neither in the completion
// message nor in this press's log, and the other log counts its own page only.
TEST_F(OutputPressTest, APressCountsOnlyWhatItsOwnPrinterPrinted) {
    platform::PrintLog other;
    for (platform::PrintLog* elsewhereLog : {static_cast<platform::PrintLog*>(nullptr), &other}) {
        SCOPED_TRACE(elsewhereLog == nullptr ? "no log" : "another log");
        printers->Get(kPdfDevice).Clear();
        printers->Get(kPaperDevice).Clear();
        PressScreen* screen = Open();
        screen->elsewhere = &printers->Get(kPdfDevice);
        screen->elsewhereLog = elsewhereLog;
        screen->ActionButton->click();
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Last().text, QStringLiteral(" 印刷終了\n出力先：プリンター「%1」").arg(kPaperDevice));
        EXPECT_EQ(DocumentsOn(kPaperDevice), 4u);
        EXPECT_EQ(DocumentsOn(kPdfDevice), 1u);
        // The press's log ends with the press: the printer reports to nobody afterwards.
        EXPECT_EQ(printers->Get(kPaperDevice).Log(), nullptr);
        EXPECT_EQ(screen->PressLog(), nullptr);
        screens.UnloadAll();
        ProcessEvents();
        messages.Clear();
    }
    EXPECT_EQ(other.Documents(), 1);
    EXPECT_EQ(other.DeviceNames(), QStringList{kPdfDevice});
    EXPECT_EQ(other.RunsBegun(), 0);
}

// A cancel is a keo::Error in KEO's words, and an action passes it on to the press instead of
// showing it as a failure, so that the press can say how far it got; another failure it shows.
TEST_F(OutputPressTest, AnActionPassesACancelOnToThePress) {
    const platform::PrintCancelled cancel;
    const Error& asError = cancel;
    EXPECT_EQ(asError.Message(), QStringLiteral("印刷を中止しました。"));
    EXPECT_THROW(common::RunAction(QStringLiteral("個人結果"), [] { throw platform::PrintCancelled(); }),
                 platform::PrintCancelled);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(common::RunAction(QStringLiteral("個人結果"), [] { throw Error(QStringLiteral("読めません")); }));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("読めません"));
}

// 中止 in a press of one long document stops it between pages, and the message says so: on paper
// how many pages went to the printer, to the PDF writer that no file was made (the run is dropped).
TEST_F(OutputPressTest, ACancelledOneDocumentPressSaysWhereItStopped) {
    PressScreen* screen = Open();
    screen->oneDocument = true;
    screen->pagesPerRun = 80;
    screen->cancelAtPage = 3;
    screen->ActionButton->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("中止しました。3 頁で印刷を止めました。\n出力先：プリンター「%1」").arg(kPaperDevice));
    EXPECT_EQ(DocumentsOn(kPaperDevice), 3u);
    screens.UnloadAll();
    ProcessEvents();
    messages.Clear();

    const QString folder = output::OutputFrameScreen::PdfFolder();
    const std::unique_ptr<platform::PrinterCatalog> real = UseTheBuiltInPdfWriter(folder);
    screen = Open();
    screen->oneDocument = true;
    screen->pagesPerRun = 80;
    screen->cancelAtPage = 3;
    screen->Command17->click();  // PDF
    screen->ActionButton->click();
    platform::CurrentServices().printers = printers.get();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("中止しました。ファイルは作成していません。"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A preview prints nothing, so a missing paper printer is not asked about when it is drawn; its
// 印刷 presses for real and asks then.
TEST_F(OutputPressTest, APreviewDoesNotAskAboutAMissingPaperPrinterItsPrintDoes) {
    settings->SetValue(platform::setting::kPaperDeviceName, QStringLiteral("別室のプリンター"));
    settings->SetValue(platform::setting::kOutputKind, "印刷");
    PressScreen* screen = Open();
    screen->PreviewClick();
    ProcessEvents();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join(u'|').toStdString();
    output::PrintPreview* preview = screen->OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->PageCount(), 4);
    EXPECT_EQ(screen->Command17->text(), QStringLiteral("印刷"));
    EXPECT_EQ(DocumentsOn(kPdfDevice) + DocumentsOn(kPaperDevice), 0u);

    messages.AnswerNo();
    preview->Command5->click();  // 印刷
    ProcessEvents();
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_EQ(messages.Shown().front().text,
              QStringLiteral("用紙プリンター「別室のプリンター」が見つかりません。PDF に出力しますか？"));
    EXPECT_EQ(DocumentsOn(kPdfDevice) + DocumentsOn(kPaperDevice), 0u);
}

TEST_F(OutputPressTest, TheOutputKindIsRememberedForTheUser) {
    // The order of the kinds matters. A new screen starts with 印刷, so the first click gives PDF;
    // the second pass then opens with the remembered PDF and clicks back to 印刷. The ASSERT_NE
    // below checks that each click really changes something.
    for (const QString& kind : {QStringLiteral("PDF"), QStringLiteral("印刷")}) {
        SCOPED_TRACE(kind.toStdString());
        PressScreen* screen = Open();
        ASSERT_NE(screen->Command17->text(), kind);
        screen->Command17->click();
        EXPECT_EQ(settings->TextValue(platform::setting::kOutputKind), kind);
        screens.UnloadAll();
        ProcessEvents();
        EXPECT_EQ(Open()->Command17->text(), kind);  // the next time the screen opens
        screens.UnloadAll();
        ProcessEvents();
    }
}

TEST_F(OutputPressTest, TheProgressDialogsStopEndsThePressBeforeTheNextEvaluator) {
    PressScreen* screen = Open();
    output::PrintProgress progress(screen);
    platform::PrintLog log;
    log.SetExpectedRuns(3);
    log.SetProgress([&progress](const platform::PrintLog& l) { return progress.Update(l); });
    platform::Printer& printer = printers->Get(kPdfDevice);
    const platform::ScopedPrintLog logging(log, printer);

    platform::PrintRun first(printer);
    progress.show();  // as after the first second of a long press
    printer.PrintText(QStringLiteral("一人目"));
    printer.EndDocument();
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("評価者 1 / 3 人目、1 ページ"));
    progress.Command1->click();  // 中止 while the first evaluator prints
    printer.PrintText(QStringLiteral("一人目の二頁"));
    printer.EndDocument();
    first.Finish();  // the evaluator in progress is finished whole

    EXPECT_THROW(platform::PrintRun second(printer), platform::PrintCancelled);
    EXPECT_EQ(printers->Get(kPdfDevice).Documents().size(), 2u);
    EXPECT_EQ(log.RunsEnded(), 1);
}

// A press of one document counts its pages (頁), not evaluators; the dialog is drawn as soon as
// it appears.
TEST_F(OutputPressTest, TheProgressOfOneDocumentSaysItsPages) {
    PressScreen* screen = Open();
    output::PrintProgress progress(screen);
    platform::PrintLog log;
    log.SetExpectedRuns(1);
    log.SetProgress([&progress](const platform::PrintLog& l) { return progress.Update(l); });
    platform::Printer& printer = printers->Get(kPdfDevice);
    const platform::ScopedPrintLog logging(log, printer);
    platform::PrintRun run(printer);
    progress.show();
    for (int page = 1; page <= 3; ++page) {
        printer.PrintText(QStringLiteral("頁"));
        printer.EndDocument();
    }
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("3 頁を出力しました"));
    progress.Command1->click();
    printer.PrintText(QStringLiteral("四頁目"));
    EXPECT_THROW(printer.EndDocument(), platform::PrintCancelled);
}

// A preview of many pages stopped with 中止 is not opened half drawn and prints nothing: a press
// of evaluators stops before the next one (中止 during the last lets it end whole), a press of one
// document between its pages.
TEST_F(OutputPressTest, APreviewStoppedWithCancelOpensNothingHalfDrawn) {
    PressScreen* screen = Open();
    const struct {
        bool oneDocument;
        int pagesPerRun;
        int cancelAtPage;
        int previewPages;  // 0: no preview opened
    } cases[] = {{false, 40, 0, 80},  {false, 40, 3, 0}, {false, 40, 40, 0},
                 {false, 40, 55, 80}, {true, 80, 3, 0},  {true, 80, 0, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oneDocument << " " << c.cancelAtPage);
        screen->oneDocument = c.oneDocument;
        screen->pagesPerRun = c.pagesPerRun;
        screen->cancelAtPage = c.cancelAtPage;
        screen->PreviewClick();
        ProcessEvents();
        output::PrintPreview* preview = screen->OpenPreview();
        if (c.previewPages == 0) {
            EXPECT_EQ(preview, nullptr);
        } else {
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->PageCount(), c.previewPages);
            preview->close();
            ProcessEvents();
        }
        EXPECT_EQ(DocumentsOn(kPdfDevice), 0u);
        EXPECT_EQ(DocumentsOn(kPaperDevice), 0u);
        EXPECT_EQ(screen->findChild<QDialog*>(QStringLiteral("PrintProgress")), nullptr) << "the dialog is gone";
    }
}

// A total of 0 drops the "/ n" part, and 0 pages drops the page part, as the second and third
// cases show.
TEST(ProgressText, SaysWhichEvaluatorOfHowManyAndThePages) {
    const struct {
        int evaluator, total, pages;
        const char* expected;
    } cases[] = {{2, 5, 12, "評価者 2 / 5 人目、12 ページ"},
                 {1, 0, 3, "評価者 1 人目、3 ページ"},
                 {4, 20, 0, "評価者 4 / 20 人目"}};
    for (const auto& c : cases) {
        EXPECT_EQ(output::ProgressText(c.evaluator, c.total, c.pages), QString::fromUtf8(c.expected));
    }
}

}  // namespace
}  // namespace keo::test
