#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/error.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "support/fakes.h"

namespace keo::platform {
namespace {

// A screen whose handlers all run `failure` (which throws) and count how often they ran. Its name
// and window title differ from its error title, so the message's title tells whether the
// screen's own handler caught the exception or something further out did.
class FailingScreen : public Screen {
  public:
    FailingScreen() {
        setObjectName(QStringLiteral("画面名"));
        setWindowTitle(QStringLiteral("窓の題"));
        SetErrorTitle(QStringLiteral("表示"));
        auto* layout = new QVBoxLayout(this);
        for (QWidget* widget : std::initializer_list<QWidget*>{button, combo, list, text}) {
            layout->addWidget(widget);
        }
        combo->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        list->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        Connect(button, &QPushButton::clicked, [this] { Fail(); });
        Connect(combo, &QComboBox::currentIndexChanged, [this](int index) {
            lastIndex = index;
            Fail();
        });
        Connect(list, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { Fail(); });
        Connect(&timer, &QTimer::timeout, [this] { Fail(); });
        SetKeyAction(list, Qt::Key_Return, [this] { Fail(); });
        timer.setSingleShot(true);
    }

    void Fail() {
        ++runs;
        failure();
    }

    QPushButton* button = new QPushButton(QStringLiteral("登録"), this);
    QComboBox* combo = new QComboBox(this);
    QListWidget* list = new QListWidget(this);
    QLineEdit* text = new QLineEdit(this);
    QTimer timer;
    std::function<void()> failure;
    int runs = 0;
    int lastIndex = -1;
    bool failFrameClose = false;

  protected:
    void FrameClose() override {
        if (failFrameClose) {
            Fail();
        }
        Screen::FrameClose();
    }
};

class ScreenErrorHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = CurrentServices();
        CurrentServices().messageBox = &messages;
        screen->show();
        screen->activateWindow();
    }
    void TearDown() override { CurrentServices() = saved_; }

    test::ScriptedMessageBox messages;
    std::unique_ptr<FailingScreen> screen = std::make_unique<FailingScreen>();

  private:
    Services saved_;
};

struct Trigger {
    const char* label;
    void (*fire)(FailingScreen&);
};

// Each way a user or the program reaches a handler: the signal is emitted for real, so an
// exception that the handler let through would run back into Qt (and into this test).
const Trigger kTriggers[] = {
    {"a button's click", [](FailingScreen& s) { QTest::mouseClick(s.button, Qt::LeftButton); }},
    {"a selection set by the program", [](FailingScreen& s) { s.combo->setCurrentIndex(s.combo->currentIndex() + 1); }},
    {"a double-click on a list row",
     [](FailingScreen& s) {
         const QRect row = s.list->visualItemRect(s.list->item(1));
         // The view takes a double-click on the row that the first click pressed.
         QTest::mousePress(s.list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
         QTest::mouseRelease(s.list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
         QTest::mouseDClick(s.list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
     }},
    {"a timer",
     [](FailingScreen& s) {
         const int before = s.runs;
         s.timer.start(0);
         EXPECT_TRUE(QTest::qWaitFor([&] { return s.runs > before; }));
     }},
    {"a key action",
     [](FailingScreen& s) {
         s.list->setFocus();
         QTest::keyClick(s.list, Qt::Key_Return);
     }},
};

TEST_F(ScreenErrorHandlerTest, EveryKindOfHandlerShowsItsErrorUnderTheScreensTitleAndTheScreenGoesOn) {
    screen->failure = [] { throw Error(QStringLiteral("テーブルを読めません。")); };
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.label);
        // Twice: after the first failure the screen still takes its events.
        for (int time = 1; time <= 2; ++time) {
            messages.Clear();
            const int before = screen->runs;
            trigger.fire(*screen);
            EXPECT_EQ(screen->runs, before + 1);
            ASSERT_EQ(messages.Shown().size(), 1u);
            EXPECT_EQ(messages.Last().text, QStringLiteral("テーブルを読めません。"));
            EXPECT_EQ(messages.Last().title, QStringLiteral("表示"));
            EXPECT_EQ(messages.Last().icon, Icon::Exclamation);
            EXPECT_EQ(messages.Last().buttons, Buttons::Ok);
        }
    }
}

TEST_F(ScreenErrorHandlerTest, TheArgumentsOfTheSignalReachTheBody) {
    screen->failure = [] {};
    screen->combo->setCurrentIndex(2);
    EXPECT_EQ(screen->lastIndex, 2);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ScreenErrorHandlerTest, WhatIsThrownDecidesTheText) {
    struct Case {
        const char* label;
        std::function<void()> failure;
        QString text;
    };
    const Case cases[] = {
        {"a KEO error", [] { throw Error(QStringLiteral("ディスクがいっぱいです。")); },
         QStringLiteral("ディスクがいっぱいです。")},
        {"another exception", [] { throw std::runtime_error("no memory"); }, QStringLiteral("no memory")},
        {"something that is no exception", [] { throw 7; }, QStringLiteral("予期しないエラーが発生しました。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        messages.Clear();
        screen->failure = c.failure;
        screen->button->click();
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Last().text, c.text);
    }
}

TEST_F(ScreenErrorHandlerTest, TheTitleFallsBackToTheWindowTitleAndThenTheName) {
    screen->failure = [] { throw Error(QStringLiteral("失敗")); };
    screen->SetErrorTitle({});
    screen->button->click();
    EXPECT_EQ(messages.Last().title, QStringLiteral("窓の題"));
    screen->setWindowTitle({});
    screen->button->click();
    EXPECT_EQ(messages.Last().title, QStringLiteral("画面名"));
}

TEST_F(ScreenErrorHandlerTest, AGuardedCallbackAndTheFramesCloseRunUnderTheHandler) {
    screen->failure = [] { throw Error(QStringLiteral("閉じられません。")); };
    const std::function<void()> callback = screen->Guarded([this] { screen->Fail(); });
    callback();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().title, QStringLiteral("表示"));

    screen->failFrameClose = true;
    screen->close();
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("閉じられません。"));

    EXPECT_EQ(screen->runs, 2);

    // Once the screen is gone, its guarded callback does nothing.
    screen.reset();
    callback();
    EXPECT_EQ(messages.Shown().size(), 2u);
}

TEST_F(ScreenErrorHandlerTest, AWindowThatIsNoScreenGuardsItsHandlersUnderItsOwnTitle) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("印刷中"));
    auto* button = new QPushButton(QStringLiteral("中止"), &dialog);
    int runs = 0;
    ConnectGuarded(button, &QPushButton::clicked, &dialog, [&runs](bool) {
        ++runs;
        throw Error(QStringLiteral("中止できません。"));
    });
    button->click();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("中止できません。"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("印刷中"));
    EXPECT_EQ(messages.Last().icon, Icon::Exclamation);
}

TEST_F(ScreenErrorHandlerTest, AFailureWithNoMessageServiceStaysInside) {
    CurrentServices().messageBox = nullptr;
    screen->failure = [] { throw Error(QStringLiteral("失敗")); };
    EXPECT_NO_THROW(screen->button->click());
    EXPECT_EQ(screen->runs, 1);
}

}  // namespace
}  // namespace keo::platform
