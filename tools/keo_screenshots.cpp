// keo-screenshots: grabs KEO's main screens, filled with the data of a program folder, to PNG files.
//
//   keo-screenshots PROGRAM_FOLDER OUTPUT_FOLDER [--all]
//
// PROGRAM_FOLDER holds DB/KEO.db, for example the worked example of keo-sample. Each screen is
// opened through the screen registry as the menus open it, set up as a user would (a task chosen,
// a factor shown, a matrix filled) and grabbed alone, window content only. --all adds the output
// screens that share the frame of 評価計算 and 報告作成. Nothing is written to the database except
// what the screens' own loads write. --all also grabs 進捗管理, 合意度分析 and 感度分析, which show
// more once the example is evaluated. It needs a display (for example xvfb-run); the scale follows
// QT_SCALE_FACTOR.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QSlider>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/menus.h"
#include "app/startup.h"
#include "common/common.h"
#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_setup_screen.h"
#include "comparison/comparison_store.h"
#include "db/connection.h"
#include "db/opening.h"
#include "hierarchy/structure_editor_screen.h"
#include "output/output_frame_screen.h"
#include "output/print_preview_screen.h"
#include "output/print_progress_screen.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/qt_printers.h"
#include "platform/screen_registry.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "registration/factor_registration_screen.h"
#include "registration/task_configuration_screen.h"
#include "rounds/progress_screen.h"

namespace {

using keo::platform::Screens;

void PrintError(const QString& text) {
    std::fprintf(stderr, "keo-screenshots: %s\n", text.toUtf8().constData());
}

// Lets the window lay itself out and paint before it is grabbed.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

class Grabber {
  public:
    explicit Grabber(QString folder) : folder_(std::move(folder)) {}

    void Save(QWidget* window, const QString& name) {
        if (window == nullptr) {
            throw keo::Error(QStringLiteral("画面を開けません: %1").arg(name));
        }
        window->show();
        window->raise();
        Settle();
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(path, "PNG", 9)) {
            throw keo::Error(QStringLiteral("ファイルを書けません: %1").arg(path));
        }
        std::printf("%s\n", QDir::toNativeSeparators(path).toUtf8().constData());
    }

  private:
    QString folder_;
};

template <typename T>
T* Open(const QString& name) {
    auto* screen = dynamic_cast<T*>(Screens().Show(name));
    if (screen == nullptr) {
        throw keo::Error(QStringLiteral("画面を開けません: %1").arg(name));
    }
    Settle();
    return screen;
}

// The first item of the drop-down list that contains text, chosen as the user chooses it.
void Choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchContains);
    if (index < 0) {
        throw keo::Error(QStringLiteral("%1 に「%2」がありません").arg(combo->objectName(), text));
    }
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The comparison entry with its matrix filled as the evaluator's stored judgments of the first
// objective factor, cell by cell through the value list (a pair left open as 未設定（わからない）).
void FillMatrix(keo::comparison::比較値設定* entry) {
    using namespace keo::comparison;
    entry->Combo1->setCurrentIndex(0);
    entry->Command1_Click();
    const int size = entry->matrixSize;
    const std::vector<qint16> factors(entry->positionFactors.begin(), entry->positionFactors.begin() + size);
    const ComparisonContext context{keo::common::g_cmpTaskNo,      keo::common::g_cmpTaskName,
                                    keo::common::g_cmpEvaluatorNo, keo::common::g_cmpEvaluatorName,
                                    keo::common::g_cmpDate,        keo::common::g_cmpRound};
    const PreviousComparisons stored =
        ReadComparisonsOfRound(keo::common::Db(), context, entry->currentObjective, factors, context.round);
    if (stored.state != PreviousComparisons::State::Usable) {
        throw keo::Error(QStringLiteral("一対比較が足りません"));
    }
    for (int r = 1; r < size; ++r) {
        for (int c = r + 1; c <= size; ++c) {
            const float value = stored.values[r - 1][c - 1];
            entry->MSFlexGrid1->SetCurrentCell(r, c);
            entry->MSFlexGrid1_Click();
            entry->Combo2->setCurrentIndex(value == kOpenCell ? entry->kOpenChoice : keo::common::ScaleIndexOf(value));
            entry->Combo2_Click();
        }
    }
    entry->MSFlexGrid1->SetCurrentCell(1, 2);
    entry->MSFlexGrid1->clearSelection();
}

// Grabs one output screen on the frame with the example's task and first evaluator chosen.
void GrabOutputScreen(Grabber& grab, const QString& screenName, const QString& fileName) {
    auto* screen = Open<keo::output::OutputFrameScreen>(screenName);
    screen->Combo1->setCurrentIndex(0);
    if (screen->Combo2 != nullptr && screen->Combo2->count() > 0) {
        screen->Combo2->setCurrentIndex(0);
    }
    grab.Save(screen, fileName);
    screen->Command2_Click();
}

// 感度分析 on the example's task with its first child's slider moved up by a quarter.
void GrabSensitivity(Grabber& grab) {
    auto* screen = Open<keo::output::OutputFrameScreen>(QStringLiteral("感度分析"));
    screen->Combo1->setCurrentIndex(0);
    if (auto* slider = screen->findChild<QSlider*>(QStringLiteral("Slider1")); slider != nullptr) {
        slider->setValue(std::min(slider->maximum(), slider->value() + slider->maximum() / 4));
    }
    grab.Save(screen, QStringLiteral("sensitivity"));
    screen->Command2_Click();
}

// 進捗管理 on the example's task: the grid of its current round.
void GrabProgress(Grabber& grab) {
    auto* screen = Open<keo::rounds::進捗管理>(keo::rounds::kProgressTitle);
    for (int i = 0; i < screen->Combo1->count(); ++i) {
        if (!screen->Combo1->itemText(i).trimmed().isEmpty()) {
            screen->Combo1->setCurrentIndex(i);
            break;
        }
    }
    grab.Save(screen, QStringLiteral("progress"));
    screen->Command2_Click();
}

// 個人結果's プレビュー of the example's first evaluator, and the progress dialog of a long press
// as it stands at the third of 20 evaluators.
void GrabPrintingWindows(Grabber& grab) {
    auto* screen = Open<keo::output::OutputFrameScreen>(QStringLiteral("個人結果"));
    screen->Combo1->setCurrentIndex(0);
    screen->Combo2->setCurrentIndex(0);
    if (screen->PrintsOnPaper()) {
        screen->Command17->click();  // PDF: the example has no paper printer to ask about
    }
    screen->PreviewClick();
    grab.Save(screen->OpenPreview(), QStringLiteral("individual-result-preview"));
    screen->OpenPreview()->close();

    keo::platform::PrintLog log;
    log.SetExpectedRuns(20);
    for (int run = 0; run < 3; ++run) {
        log.RunBegun();
        for (int page = 0; page < 4; ++page) {
            log.DocumentEnded(QStringLiteral("PDF"));
        }
        if (run < 2) {
            log.RunEnded();
        }
    }
    keo::output::PrintProgress progress(screen);
    progress.show();
    progress.Update(log);
    grab.Save(&progress, QStringLiteral("print-progress"));
    progress.Finish();
    screen->Command2_Click();
}

void GrabAll(Grabber& grab, bool all) {
    auto* menu = Open<QWidget>(keo::app::kMainMenu);
    grab.Save(menu, QStringLiteral("menu"));
    grab.Save(Open<QWidget>(keo::app::kRegistrationMenu), QStringLiteral("registration-menu"));
    Screens().Unload(keo::app::kMainMenu);

    auto* factor = Open<keo::registration::FactorRegistrationScreen>(QStringLiteral("要因登録"));
    factor->Text1->setText(QStringLiteral("13"));
    factor->Command3_Click();
    grab.Save(factor, QStringLiteral("factor-registration"));
    factor->Command4_Click();

    auto* task = Open<keo::registration::課題構成登録>(QStringLiteral("課題構成登録"));
    task->Text1->setText(QStringLiteral("1"));
    task->Command3_Click();
    grab.Save(task, QStringLiteral("task-registration"));
    task->Command4_Click();

    auto* editor = Open<keo::hierarchy::要因構成登録>(keo::hierarchy::kStructureEditor);
    editor->Combo1->setCurrentIndex(0);
    editor->Combo1_Click();
    Choose(editor->Combo2, QStringLiteral("リーダーの選任"));
    grab.Save(editor, QStringLiteral("structure-editor"));
    editor->SSTab1->setCurrentIndex(1);
    grab.Save(editor, QStringLiteral("structure-editor-tree"));
    editor->Command3_Click();

    auto* setup = Open<keo::comparison::比較者設定>(QStringLiteral("比較者設定"));
    setup->Combo1->setCurrentIndex(0);
    setup->Combo1_Click();
    setup->Combo2->setCurrentIndex(0);
    grab.Save(setup, QStringLiteral("comparison-setup"));
    setup->Command1_Click();
    auto* entry = dynamic_cast<keo::comparison::比較値設定*>(Screens().Find(QStringLiteral("比較値設定")));
    if (entry == nullptr) {
        throw keo::Error(QStringLiteral("比較値設定を開けません"));
    }
    FillMatrix(entry);
    grab.Save(entry, QStringLiteral("comparison-entry"));
    // The matrix holds the stored values: storing them again changes nothing, and 終了 then has
    // nothing unsaved to ask about.
    entry->Command2_Click();
    entry->Command3_Click();
    setup->Command2_Click();

    GrabOutputScreen(grab, QStringLiteral("評価計算"), QStringLiteral("evaluation"));
    GrabOutputScreen(grab, QStringLiteral("報告作成"), QStringLiteral("group-report"));
    if (all) {
        GrabOutputScreen(grab, QStringLiteral("個人結果"), QStringLiteral("individual-result"));
        GrabOutputScreen(grab, QStringLiteral("分析出力"), QStringLiteral("analysis-output"));
        GrabProgress(grab);
        GrabOutputScreen(grab, QStringLiteral("合意度分析"), QStringLiteral("consensus-analysis"));
        GrabSensitivity(grab);
        GrabOutputScreen(grab, QStringLiteral("最終結果"), QStringLiteral("final-result"));
        GrabPrintingWindows(grab);
    }
    Screens().UnloadAll();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KEO"));
    QApplication::setOrganizationName(QStringLiteral("KEO"));
    QStringList words = QApplication::arguments().mid(1);
    const bool all = words.removeAll(QStringLiteral("--all")) > 0;
    if (words.size() != 2) {
        PrintError(QStringLiteral("使い方: keo-screenshots PROGRAM_FOLDER OUTPUT_FOLDER [--all]"));
        return 2;
    }
    const QString programFolder = QFileInfo(words.at(0)).absoluteFilePath();
    const QString outputFolder = QFileInfo(words.at(1)).absoluteFilePath();
    if (!QFileInfo::exists(keo::db::DatabaseFilePath(programFolder))) {
        PrintError(QStringLiteral("データベースがありません: %1")
                       .arg(QDir::toNativeSeparators(keo::db::DatabaseFilePath(programFolder))));
        return 1;
    }
    keo::platform::InstallFontSubstitutions();

    // The user's own settings and printers stay out of it: a settings file of its own, the PDF
    // writer alone in a temporary folder.
    QTemporaryDir scratch;
    keo::platform::ConsoleMessageBox messageBox;
    keo::platform::Settings settings(scratch.filePath(QStringLiteral("KEO.ini")));
    keo::platform::SystemClock clock;
    keo::platform::ScreenRegistry screens;
    keo::platform::PrinterCatalogOptions printerOptions;
    printerOptions.pdfFolder = scratch.filePath(QStringLiteral("PDF"));
    printerOptions.pdfDeviceName = settings.TextValue(keo::platform::setting::kPdfDeviceName);
    auto printers = keo::platform::MakeQtPrinterCatalog(printerOptions,
                                                        [] { return std::vector<keo::platform::InstalledPrinter>{}; });
    auto& services = keo::platform::CurrentServices();
    services.messageBox = &messageBox;
    services.settings = &settings;
    services.clock = &clock;
    services.screens = &screens;
    services.printers = printers.get();
    keo::db::SetProgramFolder(programFolder);
    keo::app::SetProgramEnd([](int code) { std::exit(code); });
    keo::app::RegisterAllScreens();

    int code = 0;
    try {
        if (!QDir().mkpath(outputFolder)) {
            throw keo::Error(QStringLiteral("フォルダを作成できません: %1").arg(outputFolder));
        }
        Grabber grab(outputFolder);
        GrabAll(grab, all);
    } catch (const keo::Error& error) {
        PrintError(error.Message());
        code = 1;
    }
    screens.UnloadAll();
    keo::common::g_connection.reset();
    return code;
}
