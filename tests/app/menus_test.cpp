#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/menus.h"
#include "app/startup.h"
#include "common/common.h"
#include "db/opening.h"
#include "db/schema.h"
#include "platform/error.h"
#include "support/fixture.h"
#include "support/keys.h"

namespace keo::test {
namespace {

using app::メニュー;
using app::登録メニュー;

class MenusTest : public KeoTest {};

TEST_F(MenusTest, MainMenuOpensRegistrationMenuAndComesBackWithAFreshConnection) {
    メニュー* menu = Show<メニュー>(app::kMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("メニュー"));
    const db::Connection* first = common::g_connection.get();

    menu->Command1_Click();
    EXPECT_FALSE(screens.IsLoaded(app::kMainMenu));
    登録メニュー* registration = Loaded<登録メニュー>(app::kRegistrationMenu);
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->windowTitle(), QStringLiteral("登録メニュー"));

    registration->Command2_Click();
    EXPECT_FALSE(screens.IsLoaded(app::kRegistrationMenu));
    ASSERT_TRUE(screens.IsLoaded(app::kMainMenu));
    // The main menu's load ran again: a new connection replaced the old one.
    EXPECT_NE(common::g_connection.get(), first);
    EXPECT_TRUE(common::g_connection->IsOpen());
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(MenusTest, ButtonsStandInTheirOrderAndAreEnabledOnlyForBuiltScreens) {
    メニュー* menu = Show<メニュー>(app::kMainMenu);
    const QList<QPushButton*> order = {menu->Command1, menu->Command10, menu->Command4, menu->Command7,
                                       menu->Command3, menu->Command6,  menu->Command9, menu->Command11,
                                       menu->Command5, menu->Command8,  menu->Command2};
    const QStringList captions = {"基礎データ登録", "進捗管理", "比      較", "評価計算", "個人結果", "分析出力",
                                  "合意度分析",     "感度分析", "報告作成",   "最終結果", "終   了"};
    const QStringList targets = {app::kRegistrationMenu, "進捗管理", "比較者設定", "評価計算", "個人結果", "分析出力",
                                 "合意度分析",           "感度分析", "報告作成",   "最終結果", ""};
    menu->show();
    for (int i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(captions[i].toStdString());
        EXPECT_EQ(order[i]->text(), captions[i]);
        EXPECT_EQ(order[i]->isEnabled(), targets[i].isEmpty() || screens.IsRegistered(targets[i]));
        if (i > 0) {
            EXPECT_GT(order[i]->y(), order[i - 1]->y());
            EXPECT_EQ(order[i]->width(), order[0]->width());
        }
    }
}

// On a screen too low for it (1600 × 1000 at scale 2 leaves about 470 pixels), each menu's buttons
// give up their spare room alike: the menu fits, the buttons stay equal and their captions whole.
// Where the menu fits it keeps its size.
TEST_F(MenusTest, AMenuTallerThanItsScreenNarrowsItsButtonsAlikeToFit) {
    struct Case {
        const char* menu;
        int room;
    };
    for (const Case c : {Case{"メニュー", 470}, Case{"メニュー", 5000}, Case{"登録メニュー", 300}}) {
        SCOPED_TRACE(testing::Message() << c.menu << " in " << c.room);
        QWidget* menu = screens.Show(QString::fromUtf8(c.menu));
        ASSERT_NE(menu, nullptr);
        menu->show();
        const int before = menu->minimumSizeHint().height();
        if (auto* main = dynamic_cast<メニュー*>(menu)) {
            main->FitInto(c.room);
        } else {
            dynamic_cast<登録メニュー*>(menu)->FitInto(c.room);
        }
        const QList<QPushButton*> buttons = menu->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        ASSERT_GT(buttons.size(), 1);
        EXPECT_LE(menu->height(), c.room);
        if (before <= c.room) {
            EXPECT_EQ(menu->minimumSizeHint().height(), before);
        }
        for (const QPushButton* button : buttons) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_EQ(button->height(), buttons.first()->height());
            EXPECT_GE(button->height(), button->sizeHint().height());
            EXPECT_LE(menu->mapFromGlobal(button->mapToGlobal(button->rect().bottomLeft())).y(), menu->height());
        }
        screens.Unload(QString::fromUtf8(c.menu));
    }
}

TEST_F(MenusTest, MainMenuCloseEndsTheProgramAndClosesTheConnection) {
    int endedWith = -1;
    app::SetProgramEnd([&](int code) { endedWith = code; });
    メニュー* menu = Show<メニュー>(app::kMainMenu);
    menu->Command2_Click();
    EXPECT_EQ(endedWith, 0);
    EXPECT_FALSE(common::g_connection->IsOpen());
    EXPECT_FALSE(screens.IsLoaded(app::kMainMenu));
}

TEST_F(MenusTest, StructureEditorNeedsATaskThatHasItsTaskFactor) {
    // A screen of the test's own stands in for the editor, so the check is seen alone.
    screens.Register(QStringLiteral("要因構成登録"), [] { return new platform::Screen(); });
    common::g_msgTitle = QStringLiteral("要因登録");
    struct Case {
        const char* name;
        const char* setup;
        bool opens;
    };
    const Case cases[] = {
        {"no task", "", false},
        {"task without its factor", "INSERT INTO 課題 (課題番号, 比較回数) VALUES (7, 1)", false},
        {"task with its factor", "INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (7, 0, '新製品')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.setup != '\0') {
            Exec(QString::fromUtf8(c.setup));
        }
        messages.Clear();
        登録メニュー* registration = Show<登録メニュー>(app::kRegistrationMenu);
        registration->Command3_Click();
        EXPECT_EQ(screens.IsLoaded(QStringLiteral("要因構成登録")), c.opens);
        EXPECT_EQ(screens.IsLoaded(app::kRegistrationMenu), !c.opens);
        if (!c.opens) {
            ASSERT_EQ(messages.Shown().size(), 1u);
            EXPECT_EQ(messages.Last().text, QStringLiteral("課題が未登録です。 課題登録を行ってください。"));
            EXPECT_EQ(messages.Last().title, QStringLiteral("要因登録"));
            EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
        } else {
            EXPECT_TRUE(messages.Shown().empty());
        }
        screens.UnloadAll();
        ProcessEvents();
    }
}

TEST_F(MenusTest, EvaluatorScreenThatCannotLoadLeavesTheRegistrationMenu) {
    screens.Register(QStringLiteral("評価者登録"), [] {
        common::g_evaluatorLoadFailed = 1;
        return new platform::Screen();
    });
    登録メニュー* registration = Show<登録メニュー>(app::kRegistrationMenu);
    registration->Command6_Click();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("評価者登録")));
    EXPECT_TRUE(screens.IsLoaded(app::kRegistrationMenu));
}

TEST_F(MenusTest, AScreenWhoseLoadFailsIsNotOpenedAndTheMenuStays) {
    screens.Register(QStringLiteral("課題登録"),
                     []() -> QWidget* { throw Error(QStringLiteral("no such table: 要因")); });
    登録メニュー* registration = Show<登録メニュー>(app::kRegistrationMenu);
    registration->Command1_Click();
    EXPECT_FALSE(screens.IsLoaded(QStringLiteral("課題登録")));
    EXPECT_TRUE(screens.IsLoaded(app::kRegistrationMenu));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("no such table: 要因"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("課題登録"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
}

TEST_F(MenusTest, MainMenuLoadThatCannotOpenTheDatabaseEndsTheProgramAndChangesNothing) {
    int endedWith = -1;
    app::SetProgramEnd([&](int code) { endedWith = code; });
    common::g_connection.reset();
    const QString path = db::DatabaseFilePath(ProgramFolder());
    QFile::remove(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a database, but a letter of 64 bytes or so ........");
    }
    db::ForgetPassword();
    int asked = 0;
    db::SetPasswordPrompt([&asked](const QString&) {
        ++asked;
        return std::optional<QString>(QStringLiteral("abcde"));
    });
    Show<メニュー>(app::kMainMenu);
    EXPECT_EQ(endedWith, 1);
    // A text is no encrypted database: no password is asked for that was never set.
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("暗号化されているか、KEO のデータベースではありません")))
        << messages.Last().text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("this is not a database"));
}

class StartupTest : public KeoTest {};

TEST_F(StartupTest, EncryptedDatabaseAsksForItsPasswordOncePerRun) {
    common::g_connection.reset();
    const QString path = db::DatabaseFilePath(ProgramFolder());
    QFile::remove(path);
    db::Connection::Open(path, QStringLiteral("kagii"), db::Connection::Mode::CreateIfMissing)
        ->ExecuteStatement(QStringLiteral("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (1, '山田')"));
    ASSERT_TRUE(db::Connection::LooksEncrypted(path));

    int asked = 0;
    QStringList answers;
    QStringList questions;
    db::SetPasswordPrompt([&](const QString& question) {
        ++asked;
        questions << question;
        return std::optional<QString>(answers.isEmpty() ? QStringLiteral("wrong") : answers.takeFirst());
    });
    const QString question =
        QStringLiteral("データベース %1 のパスワードを入力してください。").arg(QDir::toNativeSeparators(path));

    // A wrong password is asked again, three times in all, saying so; then the start ends.
    try {
        app::OpenMainConnection();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().endsWith(QStringLiteral("パスワードが違います。")))
            << error.Message().toStdString();
    }
    EXPECT_EQ(asked, db::kPasswordAttempts);
    EXPECT_EQ(questions,
              (QStringList{question, "パスワードが違います。\n" + question, "パスワードが違います。\n" + question}));

    // Wrong once, then right: opened, and not asked again while the run lasts.
    asked = 0;
    answers = QStringList{QStringLiteral("wrong"), QStringLiteral("kagii")};
    app::OpenMainConnection();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 評価者氏名 FROM 評価者")).toString(), QStringLiteral("山田"));
    app::OpenMainConnection();  // the main menu shown again
    EXPECT_EQ(asked, 2);

    db::SetPasswordPrompt([](const QString&) { return std::optional<QString>(); });
    db::ForgetPassword();
    EXPECT_THROW(app::OpenMainConnection(), Error);
}

TEST_F(StartupTest, FirstStartCreatesAPlainDatabaseWithTheSchema) {
    common::g_connection.reset();
    const QString path = db::DatabaseFilePath(ProgramFolder());
    QFile::remove(path);
    app::OpenMainConnection();
    EXPECT_EQ(common::g_appPath, ProgramFolder());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(db::Connection::LooksEncrypted(path));
    EXPECT_EQ(Scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::kSchemaVersion);
    EXPECT_EQ(CountRows(QStringLiteral("一対比較")), 0);
}

TEST_F(StartupTest, SecondInstanceIsRefusedAndACrashedRunsLockIsTakenOver) {
    auto lock = db::AcquireDatabaseLock(db::DatabaseFilePath(ProgramFolder()));
    try {
        db::AcquireDatabaseLock(db::DatabaseFilePath(ProgramFolder()));
        ADD_FAILURE() << "a second KEO was let in";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("すでに起動しています"))) << error.Message().toStdString();
    }
    lock.reset();

    // What a crashed run leaves: a lock file naming a process that no longer exists.
    const QString lockPath = ProgramFolder() + QStringLiteral("/DB/KEO.db.lock");
    {
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("999999999\nkeo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    EXPECT_NO_THROW(db::AcquireDatabaseLock(db::DatabaseFilePath(ProgramFolder())));
}

}  // namespace
}  // namespace keo::test

namespace keo::test {
namespace {

TEST_F(StartupTest, FirstStartCopiesTheInstalledTemplatesAndKeepsTheUsersOwn) {
    QTemporaryDir installed;
    QTemporaryDir home;
    for (const char* name : {"errmsg.txt", "message.txt"}) {
        QFile file(installed.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("installed ") + name);
    }
    QDir().mkpath(home.path() + "/file");
    {
        QFile own(home.path() + "/file/message.txt");
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("the user's own cover");
    }
    db::PrepareProgramFolder(home.path(), installed.path());
    EXPECT_TRUE(QFileInfo(home.path() + "/DB").isDir());
    QFile copied(home.path() + "/file/errmsg.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("installed errmsg.txt"));
    QFile kept(home.path() + "/file/message.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own cover"));
}

// Tab goes down the column; Enter presses the focused button; Escape is 終了.
TEST_F(MenusTest, KeysWalkTheButtonsPressTheFocusedOneAndEscapeEnds) {
    メニュー* menu = Show<メニュー>(app::kMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(TabSequence(menu->Command1, 11),
              (QStringList{"Command1", "Command10", "Command4", "Command7", "Command3", "Command6", "Command9",
                           "Command11", "Command5", "Command8", "Command2", "Command1"}));
    PressOn(menu->Command1, Qt::Key_Return);
    ProcessEvents();
    登録メニュー* registration = Loaded<登録メニュー>(app::kRegistrationMenu);
    ASSERT_NE(registration, nullptr);
    EXPECT_FALSE(screens.IsLoaded(app::kMainMenu));
    EXPECT_EQ(TabSequence(registration->Command1, 7), (QStringList{"Command1", "Command4", "Command6", "Command8",
                                                                   "Command5", "Command3", "Command2", "Command1"}));

    PressOn(registration->Command5, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(screens.IsLoaded(app::kRegistrationMenu));
    menu = Loaded<メニュー>(app::kMainMenu);
    ASSERT_NE(menu, nullptr);

    int endedWith = -1;
    app::SetProgramEnd([&](int code) { endedWith = code; });
    PressOn(menu->Command4, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_EQ(endedWith, 0);
    EXPECT_FALSE(screens.IsLoaded(app::kMainMenu));
}
}  // namespace
}  // namespace keo::test
