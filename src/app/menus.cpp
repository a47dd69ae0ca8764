#include "app/menus.h"

#include <algorithm>

#include <QDir>
#include <QVBoxLayout>

#include "app/startup.h"
#include "common/common.h"
#include "common/names.h"
#include "comparison/screens.h"
#include "db/access_rights.h"
#include "evaluation/screens.h"
#include "hierarchy/screens.h"
#include "output/final_result.h"
#include "output/output_frame.h"
#include "output/screens.h"
#include "platform/error.h"
#include "platform/screen_registry.h"
#include "platform/services.h"
#include "platform/window_placement.h"
#include "registration/screens.h"
#include "rounds/screens.h"

namespace keo::app {

namespace {
using common::g_connection;
using platform::Screens;

// One column of equal buttons in the menus' font; a button whose screen is not built is disabled.
QPushButton* AddButton(QWidget* menu, QVBoxLayout* layout, const char* name, const QString& caption,
                       const QString& target) {
    auto* button = new QPushButton(caption, menu);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    button->setMinimumSize(platform::Screen::TextColumnsWidth(button, 28),
                           platform::Screen::TextLinesHeight(button, 2.2));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setEnabled(target.isEmpty() || Screens().IsRegistered(target));
    layout->addWidget(button);
    return button;
}

// Where the menu is taller than `height` (a small screen, or a large scale), the buttons give up
// their room above the caption's own and the gaps narrow, all buttons alike: no button leaves
// the screen and every caption stays whole.
void FitButtonsInto(QWidget* menu, int height) {
    auto* layout = qobject_cast<QVBoxLayout*>(menu->layout());
    const QList<QPushButton*> buttons = menu->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    const auto needed = [menu] { return std::max(menu->minimumSizeHint().height(), menu->sizeHint().height()); };
    if (layout == nullptr || buttons.isEmpty() || needed() <= height) {
        return;
    }
    layout->setSpacing(4);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->activate();
    const int excess = needed() - height;
    const int count = static_cast<int>(buttons.size());
    int least = 0;
    for (const QPushButton* button : buttons) {
        least = std::max(least, button->sizeHint().height());
    }
    const int buttonHeight = std::max(least, buttons.first()->minimumHeight() - (excess + count - 1) / count);
    for (QPushButton* button : buttons) {
        button->setMinimumHeight(buttonHeight);
    }
    layout->activate();
    menu->adjustSize();
    menu->resize(menu->width(), std::max(menu->minimumSizeHint().height(), std::min(menu->height(), height)));
}

QVBoxLayout* MenuLayout(QWidget* menu) {
    auto* layout = new QVBoxLayout(menu);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 24, 24, 24);
    return layout;
}
}  // namespace

メニュー::メニュー() {
    setWindowTitle(QStringLiteral("メニュー"));
    QVBoxLayout* layout = MenuLayout(this);
    Command1 = AddButton(this, layout, "Command1", QStringLiteral("基礎データ登録"), kRegistrationMenu);
    Command10 = AddButton(this, layout, "Command10", QStringLiteral("進捗管理"), QStringLiteral("進捗管理"));
    Command4 = AddButton(this, layout, "Command4", QStringLiteral("比      較"), QStringLiteral("比較者設定"));
    Command7 = AddButton(this, layout, "Command7", QStringLiteral("評価計算"), QStringLiteral("評価計算"));
    Command3 = AddButton(this, layout, "Command3", QStringLiteral("個人結果"), QStringLiteral("個人結果"));
    Command6 = AddButton(this, layout, "Command6", QStringLiteral("分析出力"), QStringLiteral("分析出力"));
    Command9 = AddButton(this, layout, "Command9", QStringLiteral("合意度分析"), QStringLiteral("合意度分析"));
    Command11 = AddButton(this, layout, "Command11", QStringLiteral("感度分析"), QStringLiteral("感度分析"));
    Command5 = AddButton(this, layout, "Command5", QStringLiteral("報告作成"), QStringLiteral("報告作成"));
    Command8 = AddButton(this, layout, "Command8", QStringLiteral("最終結果"), QStringLiteral("最終結果"));
    Command2 = AddButton(this, layout, "Command2", QStringLiteral("終   了"), QString());
    Command2->setDefault(false);
    DatabaseLabel = new QLabel(this);
    DatabaseLabel->setObjectName(QStringLiteral("DatabaseLabel"));
    DatabaseLabel->setWordWrap(true);
    DatabaseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(DatabaseLabel);
    FolderLabel = new QLabel(this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setWordWrap(true);
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FolderLabel);
    Connect(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
    Connect(Command10, &QPushButton::clicked, [this] { Command10_Click(); });
    Connect(Command4, &QPushButton::clicked, [this] { Command4_Click(); });
    Connect(Command7, &QPushButton::clicked, [this] { Command7_Click(); });
    Connect(Command3, &QPushButton::clicked, [this] { Command3_Click(); });
    Connect(Command6, &QPushButton::clicked, [this] { Command6_Click(); });
    Connect(Command9, &QPushButton::clicked, [this] { Command9_Click(); });
    Connect(Command11, &QPushButton::clicked, [this] { Command11_Click(); });
    Connect(Command5, &QPushButton::clicked, [this] { Command5_Click(); });
    Connect(Command8, &QPushButton::clicked, [this] { Command8_Click(); });
    Connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
    // No default: Enter presses the focused button, Escape 終了.
    SetCancelButton(Command2);
    SetTabOrder({Command1, Command10, Command4, Command7, Command3, Command6, Command9, Command11, Command5, Command8,
                 Command2});
    adjustSize();
    Form_Load();
}

void メニュー::FitInto(int height) {
    FitButtonsInto(this, height);
}

void メニュー::Form_Load() {
    try {
        OpenMainConnection();
        const db::Login login = db::RequireSomeRights(*g_connection);
        QString database = QStringLiteral("データベース: ") + g_connection->Description();
        if (g_connection->Kind() == db::Engine::Server) {
            database += QStringLiteral("（ログイン: %1）").arg(db::SessionLoginName(*g_connection));
        }
        DatabaseLabel->setText(database);
        FolderLabel->setText(QStringLiteral("フォルダ: ") + QDir::toNativeSeparators(common::g_appPath));
        FitInto(platform::AvailableContentHeight(this));
        // An evaluator's login works on its own comparisons and results only; the server refuses
        // the rest, and the menu does not offer it.
        if (!login.IsAdministrator()) {
            for (QPushButton* button : {Command1, Command10, Command6, Command9, Command11, Command5, Command8}) {
                button->setEnabled(false);
            }
        }
        const QStringList repaired =
            output::ReconcileCoefficientCsvs(*g_connection, output::OutputFrame(common::g_appPath).FileFolder());
        if (!repaired.isEmpty()) {
            common::ShowMessage(repaired.join(QLatin1Char('\n')), QStringLiteral("KEO"));
        }
    } catch (const Error& error) {
        // No recovery: the error's text is shown and the program ends, having changed nothing.
        common::ShowMessage(error.Message(), QStringLiteral("KEO"));
        EndProgram(1);
        return;
    }
    platform::CenterOnScreen(this);
}

void メニュー::Open(const QString& screen) {
    if (Screens().Show(screen) == nullptr) {
        return;
    }
    Screens().Unload(kMainMenu);
}

void メニュー::Command1_Click() {
    Open(kRegistrationMenu);
}
void メニュー::Command10_Click() {
    Open(QStringLiteral("進捗管理"));
}
void メニュー::Command4_Click() {
    Open(QStringLiteral("比較者設定"));
}
void メニュー::Command7_Click() {
    Open(QStringLiteral("評価計算"));
}
void メニュー::Command3_Click() {
    Open(QStringLiteral("個人結果"));
}
void メニュー::Command6_Click() {
    Open(QStringLiteral("分析出力"));
}
void メニュー::Command9_Click() {
    Open(QStringLiteral("合意度分析"));
}
void メニュー::Command11_Click() {
    Open(QStringLiteral("感度分析"));
}
void メニュー::Command5_Click() {
    Open(QStringLiteral("報告作成"));
}
void メニュー::Command8_Click() {
    Open(QStringLiteral("最終結果"));
}

void メニュー::Command2_Click() {
    if (g_connection) {
        g_connection->Close();
    }
    Screens().Unload(kMainMenu);
    EndProgram(0);
}

登録メニュー::登録メニュー() {
    setWindowTitle(QStringLiteral("登録メニュー"));
    QVBoxLayout* layout = MenuLayout(this);
    Command1 = AddButton(this, layout, "Command1", QStringLiteral("課題登録"), QStringLiteral("課題登録"));
    Command4 = AddButton(this, layout, "Command4", QStringLiteral("課題構成登録"), QStringLiteral("課題構成登録"));
    Command6 = AddButton(this, layout, "Command6", QStringLiteral("評価者登録"), QStringLiteral("評価者登録"));
    Command8 = AddButton(this, layout, "Command8", QStringLiteral("課題評価者登録"), QStringLiteral("課題評価者登録"));
    Command5 = AddButton(this, layout, "Command5", QStringLiteral("要因登録"), QStringLiteral("要因登録"));
    Command3 = AddButton(this, layout, "Command3", QStringLiteral("要因構成登録"), QStringLiteral("要因構成登録"));
    Command2 = AddButton(this, layout, "Command2", QStringLiteral("終   了"), QString());
    Connect(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
    Connect(Command4, &QPushButton::clicked, [this] { Command4_Click(); });
    Connect(Command6, &QPushButton::clicked, [this] { Command6_Click(); });
    Connect(Command8, &QPushButton::clicked, [this] { Command8_Click(); });
    Connect(Command5, &QPushButton::clicked, [this] { Command5_Click(); });
    Connect(Command3, &QPushButton::clicked, [this] { Command3_Click(); });
    Connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
    SetCancelButton(Command2);
    SetTabOrder({Command1, Command4, Command6, Command8, Command5, Command3, Command2});
    adjustSize();
    FitInto(platform::AvailableContentHeight(this));
    Form_Load();
}

void 登録メニュー::FitInto(int height) {
    FitButtonsInto(this, height);
}

void 登録メニュー::Form_Load() {
    platform::CenterOnScreen(this);
}

void 登録メニュー::Open(const QString& screen) {
    if (Screens().Show(screen) == nullptr) {
        return;
    }
    Screens().Unload(kRegistrationMenu);
}

void 登録メニュー::Command1_Click() {
    Open(QStringLiteral("課題登録"));
}
void 登録メニュー::Command4_Click() {
    Open(QStringLiteral("課題構成登録"));
}
void 登録メニュー::Command8_Click() {
    Open(QStringLiteral("課題評価者登録"));
}
void 登録メニュー::Command5_Click() {
    Open(QStringLiteral("要因登録"));
}

void 登録メニュー::Command6_Click() {
    const QString screen = QStringLiteral("評価者登録");
    common::g_evaluatorLoadFailed = 0;
    Screens().Show(screen);
    if (common::g_evaluatorLoadFailed != 0) {
        Screens().Unload(screen);
        return;
    }
    Screens().Unload(kRegistrationMenu);
}

void 登録メニュー::Command3_Click() {
    // The same task list as the structure editor's: tasks that have their task factor.
    bool hasTask = false;
    const bool queried =
        common::RunAction(common::g_msgTitle, [&] { hasTask = !common::ReadNamedTasks(common::Db()).empty(); });
    if (!queried) {
        return;
    }
    if (!hasTask) {
        common::ShowMessage(QStringLiteral("課題が未登録です。 課題登録を行ってください。"));
        return;
    }
    Open(QStringLiteral("要因構成登録"));
}

void 登録メニュー::Command2_Click() {
    Screens().Unload(kRegistrationMenu);
    Screens().Show(kMainMenu);
}

void RegisterAllScreens() {
    platform::ScreenRegistry& registry = Screens();
    registry.Register(kMainMenu, [] { return new メニュー(); });
    registry.Register(kRegistrationMenu, [] { return new 登録メニュー(); });
    registration::RegisterRegistrationScreens(registry);
    hierarchy::RegisterHierarchyScreens(registry);
    comparison::RegisterComparisonScreens(registry);
    evaluation::RegisterEvaluationScreens(registry);
    output::RegisterOutputScreens(registry);
    rounds::RegisterRoundScreens(registry);
}

}  // namespace keo::app
