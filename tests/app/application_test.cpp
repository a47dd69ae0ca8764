#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/error.h"
#include "platform/screen.h"
#include "support/fixture.h"

namespace keo::test {
namespace {

// A control whose own event handling throws, outside every handler of its screen: the fault of
// KEO itself that the application object is the last resort for.
class ThrowingButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    int events = 0;

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++events;
            throw Error(QStringLiteral("database is locked"));
        }
        return QPushButton::event(event);
    }
};

class ApplicationTest : public KeoTest {};

// What escapes into the event dispatch must not end KEO: the user is told, in a box titled with
// the screen, and the screen stays usable.
TEST_F(ApplicationTest, AnErrorEscapingIntoTheEventDispatchIsShownWithTheScreensName) {
    screens.Register(QStringLiteral("課題評価者登録"), [] {
        auto* screen = new platform::Screen();
        auto* button = new ThrowingButton(QStringLiteral("追加"), screen);
        button->setObjectName(QStringLiteral("Command2"));
        (new QVBoxLayout(screen))->addWidget(button);
        return screen;
    });
    QWidget* screen = screens.Show(QStringLiteral("課題評価者登録"));
    auto* button = screen->findChild<ThrowingButton*>(QStringLiteral("Command2"));
    ASSERT_NE(button, nullptr);

    for (int time = 0; time < 2; ++time) {
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(button, &event));
    }

    EXPECT_EQ(button->events, 2);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("database is locked"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("課題評価者登録"));
    EXPECT_EQ(messages.Last().icon, platform::Icon::Exclamation);
}

}  // namespace
}  // namespace keo::test
