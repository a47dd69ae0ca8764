// Letters printed through real printers: the CUPS queues that scripts/setup-cups.sh adds (their
// descriptions are KEO's two device names, their driver CUPS-PDF) and the built-in PDF writer.
// The text is found again in the PDF files with pdftotext. Where CUPS or pdftotext is not there
// the tests skip and say why.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <memory>

#include "common/common.h"
#include "evaluation/inconsistency_letters.h"
#include "output/output_frame.h"
#include "platform/printer_catalog.h"
#include "platform/qt_printers.h"
#include "platform/services.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

const QString kSetupScript = QStringLiteral(KEO_TEMPLATE_DIR "/../../scripts/setup-cups.sh");
const QString kCupsPdfOut = QStringLiteral("/var/spool/cups-pdf");
const QStringList kQueues = {QStringLiteral("KEO_PAPER"), QStringLiteral("KEO_PDF")};

struct Run {
    int exitCode = -1;
    QString output;
};

Run RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
}

bool SchedulerRunning() {
    if (QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty()) {
        return false;
    }
    return RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-r")}).output.contains("scheduler is running");
}

bool QueueExists(const QString& queue) {
    return RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}).exitCode == 0;
}

QString PdfText(const QString& path) {
    return RunProgram(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .output;
}

// The PDF files in folder that were not there before.
QStringList NewPdfFiles(const QString& folder, const QStringList& before) {
    QStringList found;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
        if (!before.contains(info.absoluteFilePath())) {
            found << info.absoluteFilePath();
        }
    }
    return found;
}

QStringList PdfFiles(const QString& folder) {
    return NewPdfFiles(folder, {});
}

class RealPrinterTest : public KeoTest {
  protected:
    void SetUp() override {
        KeoTest::SetUp();
        token = QStringLiteral("KEO%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (12, 0, 'Plant site')");
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (21, 1, 'Cost')");
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (22, 1, ?)", {token});
        Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (3, '山田 花子')");
    }

    void UseCatalog(std::unique_ptr<platform::PrinterCatalog> made) {
        catalog = std::move(made);
        platform::CurrentServices().printers = catalog.get();
    }

    void PrintLetter(const QString& device) {
        output::OutputFrame frame(ProgramFolder());
        const std::vector<evaluation::InconsistencyEntry> entries = {{3, 12, 21, 22}, {3, 21, -1, -1}};
        evaluation::PrintInconsistencyLetters(common::Db(), frame, entries, 12, 2, device, clock.Today());
        EXPECT_EQ(catalog->Current().DeviceName(), device);
    }

    // The list of the letter: this run's factor name, the heading and the whole-matrix line.
    void ExpectLetterText(const QString& text) {
        EXPECT_TRUE(text.contains(token)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("目的要因"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("全体的に不整合"))) << text.toStdString();
    }

    QString token;
    std::unique_ptr<platform::PrinterCatalog> catalog;
};

TEST_F(RealPrinterTest, TheBuiltInPdfWriterPrintsALetter) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const QString folder = ProgramFolder() + "/PDF";
    UseCatalog(platform::MakeQtPrinterCatalog({folder, kPdfDevice, 10},
                                              [] { return std::vector<platform::InstalledPrinter>{}; }));
    PrintLetter(kPdfDevice);

    const QStringList files = PdfFiles(folder);
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    ExpectLetterText(text);
    EXPECT_TRUE(text.contains(QStringLiteral("2026/12/18"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("山田 花子様"))) << text.toStdString();
}

class CupsPrinterTest : public RealPrinterTest {
  protected:
    void SetUp() override {
        RealPrinterTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        }
        if (!SchedulerRunning()) {
            GTEST_SKIP() << "the CUPS scheduler is not running (scripts/setup-cups.sh installs and starts it)";
        }
        for (const QString& queue : kQueues) {
            if (!QueueExists(queue)) {
                addedQueues << queue;
            }
        }
        if (!addedQueues.isEmpty()) {
            // The queues that were missing are this test's own: it adds them and removes them.
            RunProgram(QStringLiteral("/bin/sh"), {kSetupScript});
            for (const QString& queue : kQueues) {
                if (!QueueExists(queue)) {
                    GTEST_SKIP() << "the CUPS-PDF queue " << queue.toStdString()
                                 << " could not be added (lpadmin needs root and printer-driver-cups-pdf)";
                }
            }
        }
        UseCatalog(platform::MakeQtPrinterCatalog({ProgramFolder() + "/PDF", kPdfDevice, 10}));
    }

    void TearDown() override {
        for (const QString& file : produced) {
            QFile::remove(file);
        }
        if (!addedQueues.isEmpty()) {
            RunProgram(QStringLiteral("/bin/sh"), QStringList{kSetupScript, QStringLiteral("--remove")} + addedQueues);
        }
        RealPrinterTest::TearDown();
    }

    // Waits for the queue's job to leave a new PDF file in its output folder.
    QString WaitForPdf(const QString& queue, const QStringList& before) {
        const QString folder = kCupsPdfOut + "/" + queue;
        const QDateTime deadline = QDateTime::currentDateTime().addSecs(90);
        while (QDateTime::currentDateTime() < deadline) {
            const QStringList files = NewPdfFiles(folder, before);
            const bool idle = RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).output.isEmpty();
            if (!files.isEmpty() && idle) {
                produced << files;
                return files[0];
            }
            QThread::msleep(200);
        }
        return QString();
    }

    QStringList addedQueues;
    QStringList produced;
};

TEST_F(CupsPrinterTest, ALetterComesOutOfEachQueue) {
    struct Case {
        QString device;
        QString queue;
    };
    for (const Case& c :
         {Case{kPaperDevice, QStringLiteral("KEO_PAPER")}, Case{kPdfDevice, QStringLiteral("KEO_PDF")}}) {
        SCOPED_TRACE(c.queue.toStdString());
        ASSERT_TRUE(catalog->DeviceNames().contains(c.device)) << catalog->DeviceNames().join(", ").toStdString();
        const QStringList before = PdfFiles(kCupsPdfOut + "/" + c.queue);
        PrintLetter(c.device);
        const QString pdf = WaitForPdf(c.queue, before);
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF from " << c.queue.toStdString();
        ExpectLetterText(PdfText(pdf));
    }
}

}  // namespace
}  // namespace keo::test
