#include "output/output_frame_screen.h"

#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QList>
#include <QUrl>
#include <algorithm>
#include <initializer_list>

#include "common/common.h"
#include "common/convert.h"
#include "common/names.h"
#include "common/text.h"
#include "output/final_result.h"
#include "output/print_preview_screen.h"
#include "output/print_progress_screen.h"
#include "output/round_results.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/printer_catalog.h"
#include "platform/qt_printers.h"
#include "platform/screen_registry.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/window_placement.h"

namespace keo::output {

namespace {

using common::Db;

const QString kMainMenu = QStringLiteral("メニュー");
// The PDF files named in a message; the folder holds the rest.
constexpr int kNamesInMessage = 8;

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    return widget;
}

}  // namespace

OutputFrameScreen::OutputFrameScreen(OutputScreenDescription description) : description_(std::move(description)) {
    setWindowTitle(description_.name);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(12);
    int row = 0;

    Label1 = Named(new QLabel(QStringLiteral("課題"), this), "Label1");
    Combo1 = Named(new QComboBox(this), "Combo1");
    Combo1->setMinimumWidth(TextColumnsWidth(Combo1, 48));
    layout->addWidget(Label1, row, 0);
    layout->addWidget(Combo1, row++, 1, 1, 2);

    if (description_.hasEvaluator) {
        Label4 = Named(new QLabel(QStringLiteral("評価者"), this), "Label4");
        Combo2 = Named(new QComboBox(this), "Combo2");
        layout->addWidget(Label4, row, 0);
        layout->addWidget(Combo2, row++, 1, 1, 2);
    }

    Label3 = Named(new QLabel(description_.roundCaption, this), "Label3");
    Label6 = Named(new QLabel(this), "Label6");
    Label6->setFrameShape(QFrame::Panel);
    Label6->setFrameShadow(QFrame::Sunken);
    Label6->setMinimumWidth(TextColumnsWidth(Label6, 8));
    layout->addWidget(Label3, row, 0);
    layout->addWidget(Label6, row++, 1, Qt::AlignLeft);

    if (description_.hasOutputKind) {
        Label2 = Named(new QLabel(QStringLiteral("出力形式"), this), "Label2");
        Command17 = Named(new QPushButton(kPrintCaption, this), "Command17");
        layout->addWidget(Label2, row, 0);
        layout->addWidget(Command17, row++, 1, Qt::AlignLeft);
        Connect(Command17, &QPushButton::clicked, [this] { Command17_Click(); });
        OpenFolderButton = new QPushButton(QStringLiteral("フォルダを開く"), this);
        OpenFolderButton->setObjectName(QStringLiteral("OpenFolderButton"));
        OpenFolderButton->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
        OpenFolderButton->setToolTip(QDir::toNativeSeparators(PdfFolder()));
        // Beside the output kind: what it would print, and where the PDF files go.
        auto* outputButtons = new QHBoxLayout;
        outputButtons->addStretch();
        layout->addLayout(outputButtons, row - 1, 2);
        Connect(OpenFolderButton, &QPushButton::clicked, [this] { OpenFolderClick(); });
        if (description_.hasPreview) {
            PreviewButton = new QPushButton(QStringLiteral("プレビュー"), this);
            PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
            PreviewButton->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
            outputButtons->addWidget(PreviewButton);
            Connect(PreviewButton, &QPushButton::clicked, [this] { PreviewClick(); });
        }
        outputButtons->addWidget(OpenFolderButton);
    }

    ActionButton = new QPushButton(description_.actionCaption, this);
    ActionButton->setObjectName(description_.actionName);
    ActionButton->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    Command2 = Named(new QPushButton(QStringLiteral("終了"), this), "Command2");
    // Wide enough for the longest caption (個人結果印刷) with room to spare.
    for (QPushButton* button : {ActionButton, Command2}) {
        button->setMinimumSize(TextColumnsWidth(button, 18), TextLinesHeight(button, 2.2));
    }
    if (Command17 != nullptr) {
        Command17->setMinimumWidth(TextColumnsWidth(Command17, 10));
    }
    layout->addWidget(ActionButton, row, 1);
    layout->addWidget(Command2, row, 2);

    // Qt reports a change of the selected item whether the user or the program made it, as the
    // screens expect; Form_Load fills the lists with the notifications blocked.
    Connect(Combo1, &QComboBox::currentIndexChanged, [this](int index) {
        if (index >= 0) {
            Combo1_Click();
        }
    });
    Connect(ActionButton, &QPushButton::clicked, [this] { Press(); });
    Connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
    // Enter runs the screen's action, which checks the selection first; Escape is 終了. Tab goes
    // down the fields, then across the two buttons.
    SetDefaultButton(ActionButton);
    SetCancelButton(Command2);
    QList<QWidget*> order{Combo1};
    for (QWidget* widget :
         std::initializer_list<QWidget*>{Combo2, Command17, PreviewButton, OpenFolderButton, ActionButton, Command2}) {
        if (widget != nullptr) {
            order << widget;
        }
    }
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    adjustSize();
    Form_Load();
}

void OutputFrameScreen::Form_Load() {
    platform::CenterOnScreen(this);
    common::g_msgTitle = description_.name;
    frame_.ResetFrameState(common::g_appPath);
    if (platform::CurrentServices().settings != nullptr) {
        frame_.SetSettings(PrintSettings::From(platform::AppSettings()));
    }
    frame_.SetPrinter(platform::Printers().Current());
    FillTasks();
    if (Command17 != nullptr) {
        // The output kind the user chose last time, on any output screen.
        const QString kind = platform::CurrentServices().settings != nullptr
                                 ? platform::AppSettings().TextValue(platform::setting::kOutputKind)
                                 : kPrintCaption;
        Command17->setText(kind == kPdfCaption ? kPdfCaption : kPrintCaption);
    }
}

void OutputFrameScreen::FillTasks() {
    const QSignalBlocker blocker(Combo1);
    Combo1->clear();
    const std::vector<common::NamedTask> tasks = common::ReadNamedTasks(Db());
    if (tasks.empty()) {
        common::ShowMessage(QStringLiteral("課題が存在しません。"));
        return;
    }
    for (const common::NamedTask& task : tasks) {
        Combo1->addItem(common::StrNumber(task.number.toDouble()) + u':' + common::NullToEmpty(task.name));
    }
    // Nothing is chosen until the user chooses.
    Combo1->setCurrentIndex(-1);
}

void OutputFrameScreen::Combo1_Click() {
    // The previous task's round and evaluators go first, so that a failed read below leaves
    // nothing of them for the action to use with the new task.
    Label6->clear();
    chosenTask_.reset();
    if (Combo2 != nullptr) {
        Combo2->clear();
    }
    common::g_taskSelText = Combo1->currentText();
    const common::Validated<qint32> task = common::ValidateTask(common::g_taskSelText);
    if (!task) {
        common::ShowMessage(task.messages.join(u'\n'));
        return;
    }
    common::g_taskNo = *task;
    common::g_taskNoText = QString::number(*task);
    if (Combo2 != nullptr) {
        FillEvaluators(*task);
    }
    Label6->setText(QString::number(common::ReadCurrentRound(Db(), *task).value_or(1)));
    chosenTask_ = *task;
}

void OutputFrameScreen::FillEvaluators(qint32 task) {
    const QSignalBlocker blocker(Combo2);
    Combo2->clear();
    for (const common::NumberedName& evaluator : common::ReadAssignedEvaluators(Db(), task)) {
        Combo2->addItem(QString::number(evaluator.number.toLongLong()) + u':' + common::NullToEmpty(evaluator.name));
    }
    Combo2->setCurrentIndex(-1);
}

void OutputFrameScreen::Command17_Click() {
    Command17->setText(Command17->text() == kPrintCaption ? kPdfCaption : kPrintCaption);
    if (platform::CurrentServices().settings != nullptr) {
        platform::AppSettings().SetValue(platform::setting::kOutputKind, Command17->text());
    }
}

QString OutputFrameScreen::PdfFolder() {
    return common::g_appPath + QStringLiteral("/PDF");
}

void OutputFrameScreen::OpenFolderClick() {
    const QString folder = PdfFolder();
    if (!QDir().mkpath(folder)) {
        throw Error(QStringLiteral("PDFの出力フォルダ「%1」を作成できません。").arg(QDir::toNativeSeparators(folder)));
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        common::ShowMessage(QStringLiteral("フォルダ「%1」を開けませんでした。").arg(QDir::toNativeSeparators(folder)),
                            description_.name);
    }
}

bool OutputFrameScreen::ConfirmPaperPrinter() {
    // A preview prints nothing: the question belongs to its 印刷, which presses for real.
    if (previewing_ || Command17 == nullptr || !PrintsOnPaper() ||
        platform::Printers().DeviceNames().contains(frame_.PaperDeviceName())) {
        return true;
    }
    const platform::Answer answer = platform::Messages().Show(
        QStringLiteral("用紙プリンター「%1」が見つかりません。PDF に出力しますか？").arg(frame_.PaperDeviceName()),
        description_.name, platform::Buttons::YesNo, platform::Icon::Exclamation);
    if (answer != platform::Answer::Yes) {
        return false;
    }
    // The caption shows where this and the next presses print; the stored choice stays the user's.
    Command17->setText(kPdfCaption);
    return true;
}

bool OutputFrameScreen::Press() {
    if (!ConfirmPaperPrinter()) {
        return false;
    }
    // The log of this press: SelectOutputPrinter hands it to the printer the action prints on, and
    // the printers go back to no log when the press ends.
    platform::PrintLog log;
    platform::ScopedPrintLog logging(log);
    PrintProgress progress(this);
    log.SetProgress([&progress](const platform::PrintLog& l) { return progress.Update(l); });
    progress_ = &progress;
    pressLogging_ = &logging;
    const auto done = [this] {
        progress_ = nullptr;
        pressLogging_ = nullptr;
    };
    try {
        ActionClick();
    } catch (const platform::PrintCancelled&) {
        done();
        progress.Finish();
        QStringList lines;
        if (log.ExpectedRuns() == 1 && !PrintsOnPaper()) {
            // The one document's run was dropped: there is no file, and so no place to name.
            lines << QStringLiteral("中止しました。ファイルは作成していません。");
        } else {
            lines << (log.ExpectedRuns() == 1
                          ? QStringLiteral("中止しました。%1 頁で印刷を止めました。").arg(log.Documents())
                          : QStringLiteral("中止しました。評価者 %1 人分を出力しました。").arg(log.RunsEnded()));
            lines << log.DestinationLines(kNamesInMessage);
        }
        common::ShowMessage(lines.join(u'\n'), description_.name);
        return false;
    } catch (...) {
        done();
        throw;
    }
    done();
    return true;
}

QString OutputFrameScreen::Completion(const QString& text) {
    if (progress_ != nullptr) {
        progress_->Finish();
    }
    if (pressLogging_ == nullptr) {
        return text;
    }
    const QStringList lines = pressLogging_->Log().DestinationLines(kNamesInMessage);
    return lines.isEmpty() ? text : text + u'\n' + lines.join(u'\n');
}

namespace {

// The messages of a preview: a plain notice (an OK box without icon: the action's completion
// message) is not shown, since nothing was printed; errors and questions go to the user.
class PreviewMessages : public platform::MessageBox {
  public:
    explicit PreviewMessages(platform::MessageBox& shown) : shown_(shown) {}
    platform::Answer Show(const QString& text, const QString& title, platform::Buttons buttons,
                          platform::Icon icon) override {
        if (buttons == platform::Buttons::Ok && icon == platform::Icon::None) {
            return platform::Answer::Ok;
        }
        return shown_.Show(text, title, buttons, icon);
    }

  private:
    platform::MessageBox& shown_;
};

// Puts a service in place for the scope and the previous one back afterwards.
template <typename T>
class ScopedService {
  public:
    ScopedService(T*& slot, T* replacement) : slot_(slot), previous_(slot) { slot_ = replacement; }
    ~ScopedService() { slot_ = previous_; }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

  private:
    T*& slot_;
    T* previous_;
};

}  // namespace

void OutputFrameScreen::PreviewClick() {
    platform::Services& services = platform::CurrentServices();
    const std::unique_ptr<platform::PreviewPrinterCatalog> catalog =
        platform::MakePreviewPrinterCatalog(platform::Printers(), platform::Printers().Current().FontSize());
    PreviewMessages messages(platform::Messages());
    std::vector<platform::PreviewPage> pages;
    {
        const ScopedService<platform::PrinterCatalog> printers(services.printers, catalog.get());
        const ScopedService<platform::MessageBox> boxes(services.messageBox, &messages);
        frame_.SetPrinter(platform::Printers().Current());
        // A preview stopped with 中止 is not opened half drawn.
        previewing_ = true;
        bool drawn = false;
        try {
            drawn = Press();
        } catch (...) {
            previewing_ = false;
            throw;
        }
        previewing_ = false;
        pages = catalog->TakePages();
        if (!drawn) {
            pages.clear();
        }
    }
    // The frame goes back to the printer of the press before the preview (the preview's printers
    // are gone), which keeps its font for the next real press.
    frame_.SetPrinter(platform::Printers().Current());
    if (pages.empty()) {
        return;  // the action said why, or there was nothing to print
    }
    if (preview_ != nullptr) {
        preview_->close();
    }
    preview_ = new PrintPreview(this, std::move(pages), [this] { Press(); });
    preview_->ShowPage(0);
    // Fitted once shown, when the window system's frame around it is known.
    preview_->show();
    platform::FitToScreen(preview_);
    platform::CenterOnScreen(preview_);
    preview_->FitWidth();
}

PrintPreview* OutputFrameScreen::OpenPreview() const {
    return preview_.data();
}

bool OutputFrameScreen::ReportProgress(int done, int total) {
    return progress_ == nullptr || progress_->Update(done, total);
}

void OutputFrameScreen::Command2_Click() {
    // The screen keeps no query open between handlers, so there is nothing else to release.
    platform::Screens().Show(kMainMenu);
    platform::Screens().Unload(description_.name);
}

std::optional<common::Selection> OutputFrameScreen::ValidateSelection() {
    // The selectors' texts and what they validate to are the selection that the screens hand to
    // one another in Common; a failed check leaves the earlier selection in place.
    common::g_taskSelText = Combo1->currentText();
    const common::Validated<qint32> task = common::ValidateTask(common::g_taskSelText);
    if (!task) {
        ShowValidationMessages(task.messages);
        return std::nullopt;
    }
    common::g_taskNo = *task;
    common::g_taskNoText = QString::number(*task);
    common::g_roundText = Label6->text();
    if (Combo2 == nullptr) {
        const common::Validated<qint16> round = common::ValidateRound(common::g_roundText);
        if (!round) {
            ShowValidationMessages(round.messages);
            return std::nullopt;
        }
        common::g_round = *round;
        // A screen without an evaluator selector prints one document: its press is stopped
        // between pages and its progress counts them.
        if (pressLogging_ != nullptr) {
            pressLogging_->Log().SetExpectedRuns(1);
        }
        return common::Selection{*task, *round, {}};
    }
    common::g_evaluatorSelText = Combo2->currentText();
    const common::Validated<common::RoundAndEvaluators> chosen =
        common::ValidateRoundAndEvaluator(common::g_roundText, common::g_evaluatorSelText);
    if (!chosen) {
        // The round is kept when only the evaluator is missing, as each check stands on its own.
        if (const common::Validated<qint16> round = common::ValidateRound(common::g_roundText)) {
            common::g_round = *round;
        }
        ShowValidationMessages(chosen.messages);
        return std::nullopt;
    }
    common::g_round = chosen->round;
    common::g_evaluatorCount = static_cast<qint16>(chosen->evaluators.size());
    std::copy(chosen->evaluators.begin(), chosen->evaluators.end(), common::g_evaluatorNos.begin());
    return common::Selection{*task, chosen->round, chosen->evaluators};
}

void OutputFrameScreen::ShowValidationMessages(const QStringList& texts) {
    for (const QString& text : texts) {
        common::ShowMessage(text);
    }
}

void OutputFrameScreen::BringCoefficientCsvInLine(qint32 task) {
    QStringList done;
    try {
        done = ReconcileCoefficientCsv(Db(), task, frame_.FileFolder());
    } catch (const Error& error) {
        done << error.Message();
    }
    if (!done.isEmpty()) {
        common::ShowMessage(done.join(QLatin1Char('\n')), description_.name);
    }
}

bool OutputFrameScreen::GoOnWithoutMissingResults(qint32 task, qint16 round) {
    BringCoefficientCsvInLine(task);
    db::Connection& db = Db();
    if (!RoundHasResults(db, task, round)) {
        return true;  // the output itself says that there are none
    }
    const std::vector<EvaluatorName> missing = AssignedWithoutResults(db, task, round);
    if (!missing.empty() && !common::Confirm(MissingResultsQuestion(missing), description_.name)) {
        return false;
    }
    return AskAboutResultsOfAnEarlierStructure(task, round, {});
}

bool OutputFrameScreen::GoOnWithResultsOfAnEarlierStructure(qint32 task, qint16 round,
                                                            const std::vector<qint32>& evaluators) {
    BringCoefficientCsvInLine(task);
    return AskAboutResultsOfAnEarlierStructure(task, round, evaluators);
}

bool OutputFrameScreen::AskAboutResultsOfAnEarlierStructure(qint32 task, qint16 round,
                                                            const std::vector<qint32>& evaluators) {
    const std::vector<EvaluatorName> earlier = WithResultsOfAnEarlierStructure(Db(), task, round, evaluators);
    return earlier.empty() || common::Confirm(EarlierStructureQuestion(earlier), description_.name, true);
}

bool OutputFrameScreen::PrintsOnPaper() const {
    return Command17 == nullptr || Command17->text() == kPrintCaption;
}

platform::Printer& OutputFrameScreen::SelectOutputPrinter() {
    platform::PrinterCatalog& printers = platform::Printers();
    printers.Select(PrintsOnPaper() ? frame_.PaperDeviceName() : frame_.PdfDeviceName());
    platform::Printer& printer = printers.Current();
    frame_.SetPrinter(printer);
    if (pressLogging_ != nullptr) {
        pressLogging_->Add(printer);
    }
    return printer;
}

platform::PrintLog* OutputFrameScreen::PressLog() const {
    return pressLogging_ != nullptr ? &pressLogging_->Log() : nullptr;
}

}  // namespace keo::output
