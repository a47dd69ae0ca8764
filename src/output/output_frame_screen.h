#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <memory>
#include <optional>

#include "common/common.h"
#include "output/output_frame.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace keo::output {

inline const QString kPrintCaption = QStringLiteral("印刷");
inline const QString kPdfCaption = QStringLiteral("PDF");

// What distinguishes one output screen's frame from another's.
struct OutputScreenDescription {
    QString name;               // "評価計算": the window title and g_msgTitle
    QString roundCaption;       // Label3: "比較回数" or "評価回数"
    bool hasEvaluator = true;   // Label4 and Combo2
    bool hasOutputKind = true;  // Label2 and Command17
    QString actionName;         // the action button's objectName: "Command7"
    QString actionCaption;      // its caption: "評価計算"
    // "プレビュー" beside 出力形式: for actions that print and store nothing but the scratch tables.
    bool hasPreview = true;
};

// The frame shared by the output screens: task selector, evaluator selector, round, output kind,
// the action button and 終了. It holds the OutputFrame (page state, print settings and print
// primitives) that its outputs print through (Frame()). The constructor builds the controls and
// runs Form_Load. A derived screen connects nothing itself: the action button calls ActionClick().
// Absent controls (Label4, Combo2, Label2, Command17) are null.
class OutputFrameScreen : public platform::Screen {
  public:
    explicit OutputFrameScreen(OutputScreenDescription description);

    // What the screen's outputs print through: the settings read when the screen loaded, and the
    // printer SelectOutputPrinter chose.
    OutputFrame& Frame() { return frame_; }
    const OutputFrame& Frame() const { return frame_; }

    void Form_Load();
    void Combo1_Click();
    void Command17_Click();
    void Command2_Click();

    const OutputScreenDescription& Description() const { return description_; }

    // The task Combo1_Click validated when the user chose it; nothing while none is chosen or the
    // choice could not be read. The screen's own steps between choosing and pressing (its lists,
    // its views) read this, not Common's task, which another screen may have changed meanwhile.
    std::optional<qint32> ChosenTask() const { return chosenTask_; }

    // The first steps of every action: the selectors validated (ValidateTask, then
    // ValidateRoundAndEvaluator, or ValidateRound on screens without an evaluator selector) and
    // stored as the selection of Common. Nothing when a check failed and showed its messages.
    std::optional<common::Selection> ValidateSelection();
    // For the outputs that combine a round: when the round has results but evaluators assigned to
    // the task have none, asks (Yes/No, naming them) whether to go on with the others. True to go on.
    // Then, as every output that reads results, GoOnWithResultsOfAnEarlierStructure.
    // Every output of a task first brings the task's CSV file in line with 総合係数 (see
    // ReconcileCoefficientCsv) and says what it did.
    bool GoOnWithoutMissingResults(qint32 task, qint16 round);
    // When results of the round (of the evaluators given, or of all) were computed for an earlier
    // structure of the task, asks (Yes/No, いいえ by default, naming them) whether to go on with
    // them. True to go on.
    bool GoOnWithResultsOfAnEarlierStructure(qint32 task, qint16 round, const std::vector<qint32>& evaluators = {});
    // True when Command17 shows "印刷" (paper); screens without it print on paper.
    bool PrintsOnPaper() const;
    // The installed printer named PaperDeviceName or PdfDeviceName, as Command17 says, made current
    // (an unknown name leaves the current one) and handed to the frame: what the press prints on.
    // During a press the printer reports to the press's log until the press ends.
    platform::Printer& SelectOutputPrinter();
    // The log of the press in progress, or null outside a press.
    platform::PrintLog* PressLog() const;

    // One press of the action button: when paper is chosen and its printer is not installed, asks
    // first whether to print to PDF instead; then runs the action with a print log and a progress
    // dialog, and says how far a cancelled press got.
    // False when 中止 stopped it or the question about the paper printer was answered いいえ.
    bool Press();
    // The completion message of an action, followed by the lines that say where the press's output
    // went (the printer, or the PDF folder and files). Hides the progress dialog.
    QString Completion(const QString& text);
    // The steps of an action that reports them itself (評価計算): done of total evaluators; false
    // when the user asked to stop.
    bool ReportProgress(int done, int total);
    // フォルダを開く: the PDF folder in the desktop's file manager (created when missing).
    void OpenFolderClick();
    // The folder the built-in PDF writer writes into.
    static QString PdfFolder();
    // プレビュー: runs the action with every page kept for the preview instead of printed, and shows
    // them; its 印刷 then runs the action for real (Press). The action's completion message is not
    // shown for a preview; its other messages and questions are.
    void PreviewClick();
    // The preview window of the last PreviewClick while it is open, or null.
    class PrintPreview* OpenPreview() const;

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command17 = nullptr;
    QPushButton* ActionButton = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* OpenFolderButton = nullptr;  // "フォルダを開く"; on the screens with 出力形式
    QPushButton* PreviewButton = nullptr;     // "プレビュー"; on the screens with 出力形式 and a preview

  protected:
    // The action button's click; each output screen runs its own print here.
    virtual void ActionClick() = 0;
    void FrameClose() override { Command2_Click(); }

  private:
    void BringCoefficientCsvInLine(qint32 task);
    bool AskAboutResultsOfAnEarlierStructure(qint32 task, qint16 round, const std::vector<qint32>& evaluators);

    bool ConfirmPaperPrinter();
    void ShowValidationMessages(const QStringList& texts);
    void FillTasks();
    void FillEvaluators(qint32 task);

    OutputScreenDescription description_;
    OutputFrame frame_;
    std::optional<qint32> chosenTask_;
    class PrintProgress* progress_ = nullptr;           // while a press runs
    platform::ScopedPrintLog* pressLogging_ = nullptr;  // while a press runs
    QPointer<class PrintPreview> preview_;
    // While PreviewClick draws its pages.
    bool previewing_ = false;
};

}  // namespace keo::output
