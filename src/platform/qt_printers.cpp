#include "platform/qt_printers.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/error.h"
#include "platform/file_writer.h"
#include "platform/logging.h"

namespace keo::platform {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// One dot of the outputs' line width is 0.1 mm; thinner lines are drawn one dot wide so that they
// still show on paper.
constexpr double kMillimetresPerDot = 0.1;
// The built-in PDF writer's printable area starts this far from each paper edge, as a paper
// printer's would.
constexpr double kPdfMarginMillimetres = 5.0;
// The PDF writer's device resolution: fine enough for hairlines, coordinates stay integral enough.
constexpr int kPdfResolution = 1200;
// The longest document name kept in a PDF file's name (a file name holds at most 255 bytes, a
// Japanese character takes three).
constexpr int kMaxDocumentNameInFileName = 60;

QPageLayout::Orientation ToPageOrientation(Orientation orientation) {
    return orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Draws on a paged paint device in millimetres from the top left of the printable area. The
// painter is never scaled: positions are converted to device pixels, so that font point sizes
// keep their true size on paper.
class PainterPrinter : public PrinterState {
  public:
    PainterPrinter(QString deviceName, double defaultFontSize)
        : PrinterState(defaultFontSize), deviceName_(std::move(deviceName)) {}

    QString DeviceName() const override { return deviceName_; }

    void PrintText(const QString& text) override {
        QPainter& painter = Begin();
        if (FontName() != fontName_ || FontSize() != fontSize_ || fontDevice_ != painter.device()) {
            // Resolving a font is far dearer than drawing a line of text: it is done again only
            // when the font or the device changes. The painter keeps it from page to page of a
            // device (setFont would resolve it again for the device each time).
            fontName_ = FontName();
            fontSize_ = FontSize();
            fontDevice_ = painter.device();
            QFont font(fontName_);
            if (fontSize_ > 0) {
                font.setPointSizeF(fontSize_);
            }
            painter.setFont(font);
            ascent_ = QFontMetricsF(painter.font(), painter.device()).ascent();
        }
        // The text's top is at the current y: its baseline lies one ascent lower.
        painter.drawText(QPointF(ToPixels(CurrentX()), ToPixels(CurrentY()) + ascent_), text);
    }

    void Line(double x1, double y1, double x2, double y2) override {
        QPainter& painter = Begin();
        painter.setPen(LinePen());
        painter.drawLine(QPointF(ToPixels(x1), ToPixels(y1)), QPointF(ToPixels(x2), ToPixels(y2)));
    }

    void Box(double x1, double y1, double x2, double y2) override {
        QPainter& painter = Begin();
        painter.setPen(LinePen());
        painter.setBrush(Qt::NoBrush);
        const QRectF rect =
            QRectF(QPointF(ToPixels(x1), ToPixels(y1)), QPointF(ToPixels(x2), ToPixels(y2))).normalized();
        painter.drawRect(rect);
    }

    void EndDocument() override {
        if (!painter_.isActive() || pageEnded_) {
            return;  // nothing drawn: no job, no page, no file
        }
        if (inRun_ && GathersRun()) {
            // The page stays in the device; the next drawing starts a new page after it.
            pageEnded_ = true;
        } else {
            painter_.end();
            FinishDevice();
        }
        if (PrintLog* log = Log()) {
            log->DocumentEnded(DeviceName());
        }
    }

    void BeginRun() override { inRun_ = true; }

    void EndRun() override {
        inRun_ = false;
        pageEnded_ = false;
        if (painter_.isActive()) {
            painter_.end();
            FinishDevice();
        }
    }

    void AbandonRun() override {
        inRun_ = false;
        AbandonDocument();
    }

  protected:
    // Opens the device for a document of the given orientation and name; throws keo::Error when
    // the device cannot be opened.
    virtual QPaintDevice& OpenDevice(Orientation orientation, const QString& documentName) = 0;
    // Releases the document once the painter has ended.
    virtual void FinishDevice() = 0;
    // Drops a document that could not be completed.
    virtual void DiscardDevice() = 0;
    // True when the documents of a run go into one device, page after page.
    virtual bool GathersRun() const { return false; }
    // Starts the next page of a gathered run in the given orientation; false when the device
    // refuses (its output failed).
    virtual bool NextPage(Orientation) { return false; }

    // Abandons an unfinished document (called by the destructors of the subclasses, whose devices
    // the painter still uses).
    void AbandonDocument() {
        pageEnded_ = false;
        if (painter_.isActive()) {
            painter_.end();
            DiscardDevice();
        }
    }

  private:
    QPainter& Begin() {
        if (painter_.isActive() && !pageEnded_) {
            return painter_;
        }
        if (painter_.isActive()) {
            pageEnded_ = false;
            if (!NextPage(GetOrientation())) {
                AbandonDocument();
                throw Error(QStringLiteral("プリンタ「%1」に次のページを印刷できません。").arg(deviceName_));
            }
            return painter_;
        }
        QPaintDevice& device = OpenDevice(GetOrientation(), DocumentName());
        fontDevice_ = nullptr;  // a new device may sit where the last one was
        if (!painter_.begin(&device)) {
            DiscardDevice();
            throw Error(QStringLiteral("プリンタ「%1」に印刷を開始できません。").arg(deviceName_));
        }
        resolution_ = device.logicalDpiY();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        return painter_;
    }

    double ToPixels(double mm) const { return mm * resolution_ / kMillimetresPerInch; }

    QPen LinePen() const {
        const double mm = std::max(1, LineWidth()) * kMillimetresPerDot;
        QPen pen(Qt::black);
        pen.setWidthF(ToPixels(mm));
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }

    QString deviceName_;
    QPainter painter_;
    double resolution_ = 0;
    bool inRun_ = false;
    bool pageEnded_ = false;
    QString fontName_;
    double fontSize_ = -1;
    const QPaintDevice* fontDevice_ = nullptr;
    double ascent_ = 0;
};

// An installed print queue.
class QueuePrinter : public PainterPrinter {
  public:
    QueuePrinter(QString deviceName, QString queueName, double defaultFontSize)
        : PainterPrinter(std::move(deviceName), defaultFontSize), queueName_(std::move(queueName)) {}
    ~QueuePrinter() override { AbandonDocument(); }

  protected:
    QPaintDevice& OpenDevice(Orientation orientation, const QString& documentName) override {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPrinterName(queueName_);
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageOrientation(ToPageOrientation(orientation));
        printer_->setDocName(documentName.isEmpty() ? QStringLiteral("KEO") : documentName);
        printer_->setCreator(QStringLiteral("KEO"));
        printer_->setFullPage(false);
        return *printer_;
    }
    void FinishDevice() override {
        // The job went to the spooler unless the printer reports an error; that is not a success.
        const bool failed = printer_->printerState() == QPrinter::Error;
        printer_.reset();
        if (failed) {
            throw Error(QStringLiteral("プリンタ「%1」に印刷できませんでした。").arg(DeviceName()));
        }
        qCDebug(lcPrint).noquote() << "document sent to queue" << queueName_;
    }
    void DiscardDevice() override {
        if (printer_) {
            printer_->abort();
        }
        printer_.reset();
    }

  private:
    QString queueName_;
    std::unique_ptr<QPrinter> printer_;
};

std::atomic<int> g_pdfSequence{0};

QPageLayout PdfPageLayout(Orientation orientation) {
    return QPageLayout(
        QPageSize(QPageSize::A4), ToPageOrientation(orientation),
        QMarginsF(kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres, kPdfMarginMillimetres),
        QPageLayout::Millimeter);
}

// The built-in PDF writer: a run's documents go into one file, page after page, each page in its own
// orientation; a document printed outside a run is a file of its own. The pages are gathered in
// memory and the file is written whole when the run ends, or not at all.
class PdfFilePrinter : public PainterPrinter {
  public:
    PdfFilePrinter(QString deviceName, QString folder, double defaultFontSize)
        : PainterPrinter(std::move(deviceName), defaultFontSize), folder_(std::move(folder)) {}
    ~PdfFilePrinter() override { AbandonDocument(); }

  protected:
    QPaintDevice& OpenDevice(Orientation orientation, const QString& documentName) override {
        if (!QDir().mkpath(folder_)) {
            throw Error(
                QStringLiteral("PDFの出力フォルダ「%1」を作成できません。").arg(QDir::toNativeSeparators(folder_)));
        }
        documentName_ = documentName;
        pages_.clear();
        buffer_ = std::make_unique<QBuffer>(&pages_);
        buffer_->open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(buffer_.get());
        writer_->setResolution(kPdfResolution);
        writer_->setTitle(documentName.isEmpty() ? QStringLiteral("KEO") : documentName);
        writer_->setCreator(QStringLiteral("KEO"));
        writer_->setPageLayout(PdfPageLayout(orientation));
        return *writer_;
    }

    bool GathersRun() const override { return true; }

    bool NextPage(Orientation orientation) override {
        // The layout set before newPage belongs to the new page; the ended page keeps its own.
        writer_->setPageLayout(PdfPageLayout(orientation));
        return writer_->newPage();
    }

    void FinishDevice() override {
        writer_.reset();
        buffer_.reset();
        const QByteArray pages = std::move(pages_);
        pages_ = QByteArray();
        const QString path = FreeFilePath(documentName_);
        WriteFileWhole(path, pages, QStringLiteral("PDFファイル"));
        qCDebug(lcPrint).noquote() << "PDF file written:" << path;
        if (PrintLog* log = Log()) {
            log->FileWritten(path);
        }
    }

    void DiscardDevice() override {
        writer_.reset();
        buffer_.reset();
        pages_ = QByteArray();
    }

  private:
    // "20261218-153012-001 個人結果 0012 003.pdf": sorts by time, the sequence number keeps two
    // documents of one second apart and in order. An existing file is never overwritten.
    QString FreeFilePath(const QString& documentName) const {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString name = SafeDocumentName(documentName);
        const QDir dir(folder_);
        for (;;) {
            const int sequence = ++g_pdfSequence;
            const QString fileName =
                QStringLiteral("%1-%2 %3.pdf").arg(stamp).arg(sequence, 3, 10, QLatin1Char('0')).arg(name);
            const QString path = dir.filePath(fileName);
            if (!QFileInfo::exists(path)) {
                return path;
            }
        }
    }

    QString folder_;
    QString documentName_;
    QByteArray pages_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
};

// The preview: every document is a page kept as a picture, in the order printed.
class PicturePrinter : public PainterPrinter {
  public:
    PicturePrinter(QString deviceName, double defaultFontSize)
        : PainterPrinter(std::move(deviceName), defaultFontSize) {}
    ~PicturePrinter() override { AbandonDocument(); }

    std::vector<PreviewPage> TakePages() { return std::exchange(pages_, {}); }
    int PageCount() const { return static_cast<int>(pages_.size()); }

  protected:
    QPaintDevice& OpenDevice(Orientation orientation, const QString&) override {
        picture_ = std::make_unique<QPicture>();
        orientation_ = orientation;
        return *picture_;
    }
    void FinishDevice() override {
        pages_.push_back(PreviewPage{*picture_, orientation_});  // QPicture is shared, not moved
        picture_.reset();
    }
    void DiscardDevice() override { picture_.reset(); }

  private:
    std::unique_ptr<QPicture> picture_;
    Orientation orientation_ = Orientation::Portrait;
    std::vector<PreviewPage> pages_;
};

struct CatalogEntry {
    QString queueName;    // empty for the PDF writer
    QString description;  // the PDF writer: its device name
    std::unique_ptr<Printer> printer;

    bool AnswersTo(const QString& name) const {
        return (!queueName.isEmpty() && queueName == name) || (!description.isEmpty() && description == name);
    }
};

class QtPrinterCatalog : public PrinterCatalog {
  public:
    QtPrinterCatalog(const PrinterCatalogOptions& options, const std::vector<InstalledPrinter>& installed) {
        int defaultIndex = -1;
        for (const InstalledPrinter& queue : installed) {
            const QString deviceName = queue.description.isEmpty() ? queue.name : queue.description;
            if (queue.isDefault && defaultIndex < 0) {
                defaultIndex = static_cast<int>(entries_.size());
            }
            entries_.push_back(
                CatalogEntry{queue.name, queue.description,
                             std::make_unique<QueuePrinter>(deviceName, queue.name, options.defaultFontSize)});
        }
        const bool pdfAnswered = std::any_of(entries_.begin(), entries_.end(), [&](const CatalogEntry& entry) {
            return entry.AnswersTo(options.pdfDeviceName);
        });
        if (!pdfAnswered) {
            entries_.push_back(
                CatalogEntry{QString(), options.pdfDeviceName,
                             MakePdfFilePrinter(options.pdfDeviceName, options.pdfFolder, options.defaultFontSize)});
        }
        current_ = defaultIndex >= 0 ? static_cast<std::size_t>(defaultIndex) : 0;
        qCDebug(lcPrint).noquote() << "printers:" << QtPrinterCatalog::DeviceNames().join(QStringLiteral(", "))
                                   << "current:" << entries_[current_].printer->DeviceName();
    }

    QStringList DeviceNames() const override {
        QStringList names;
        for (const CatalogEntry& entry : entries_) {
            names << entry.printer->DeviceName();
        }
        return names;
    }

    bool Select(const QString& name) override {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].AnswersTo(name)) {
                current_ = i;
                qCDebug(lcPrint).noquote() << "printer chosen:" << name;
                return true;
            }
        }
        qCDebug(lcPrint).noquote() << "no printer answers to" << name;
        return false;
    }

    Printer& Current() override { return *entries_[current_].printer; }

  private:
    std::vector<CatalogEntry> entries_;
    std::size_t current_ = 0;
};

}  // namespace

QString SafeDocumentName(const QString& documentName) {
    QString name;
    name.reserve(documentName.size());
    for (const QChar ch : documentName) {
        const bool unsafe = ch.category() == QChar::Other_Control || QStringLiteral("\\/:*?\"<>|").contains(ch);
        name.append(unsafe ? QLatin1Char('_') : ch);
    }
    if (name.size() > kMaxDocumentNameInFileName) {
        name.truncate(kMaxDocumentNameInFileName);
        if (name.back().isHighSurrogate()) {
            name.chop(1);
        }
    }
    return name.isEmpty() ? QStringLiteral("KEO") : name;
}

std::vector<InstalledPrinter> SystemPrinters() {
    std::vector<InstalledPrinter> printers;
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& info : available) {
        printers.push_back(InstalledPrinter{info.printerName(), info.description(), info.isDefault()});
    }
    return printers;
}

void InstallFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

std::unique_ptr<PrinterCatalog> MakeQtPrinterCatalog(const PrinterCatalogOptions& options,
                                                     const InstalledPrinterSource& source) {
    return std::make_unique<QtPrinterCatalog>(options, source ? source() : std::vector<InstalledPrinter>{});
}

QSizeF PreviewPageSize(Orientation orientation) {
    return orientation == Orientation::Landscape ? QSizeF(297, 210) : QSizeF(210, 297);
}

void RenderPreviewPage(const PreviewPage& page, QPainter& painter, double dotsPerMillimetre) {
    const QSizeF size = PreviewPageSize(page.orientation) * dotsPerMillimetre;
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(kPdfMarginMillimetres * dotsPerMillimetre, kPdfMarginMillimetres * dotsPerMillimetre);
    // The picture counts in its own device's pixels.
    const double pictureDotsPerMillimetre = page.picture.logicalDpiY() / kMillimetresPerInch;
    painter.scale(dotsPerMillimetre / pictureDotsPerMillimetre, dotsPerMillimetre / pictureDotsPerMillimetre);
    QPicture picture = page.picture;  // shares the recorded data; play() is not const
    picture.play(&painter);
    painter.restore();
}

std::unique_ptr<PreviewPrinterCatalog> MakePreviewPrinterCatalog(const PrinterCatalog& shown, double defaultFontSize) {
    return std::make_unique<PreviewPrinterCatalog>(shown, defaultFontSize);
}

PreviewPrinterCatalog::PreviewPrinterCatalog(const PrinterCatalog& shown, double defaultFontSize)
    : names_(shown.DeviceNames()), printer_(std::make_unique<PicturePrinter>(QString(), defaultFontSize)) {}

PreviewPrinterCatalog::~PreviewPrinterCatalog() = default;

bool PreviewPrinterCatalog::Select(const QString& name) {
    // The choice follows the real catalog, so an unknown name is as unknown as it is there.
    return names_.contains(name);
}

Printer& PreviewPrinterCatalog::Current() {
    return *printer_;
}

std::vector<PreviewPage> PreviewPrinterCatalog::TakePages() {
    return static_cast<PicturePrinter&>(*printer_).TakePages();
}

std::unique_ptr<Printer> MakePdfFilePrinter(const QString& deviceName, const QString& folder, double defaultFontSize) {
    return std::make_unique<PdfFilePrinter>(deviceName, folder, defaultFontSize);
}

}  // namespace keo::platform
