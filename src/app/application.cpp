#include "app/application.h"

#include <QWidget>

#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace keo::app {

bool KeoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Every handler runs under its screen's error handler, so reaching this is a fault of
        // KEO itself: it goes to the log as well as to the user.
        const QString text = platform::CurrentFailureText();
        qCritical("unhandled error in event %d: %s", int(event->type()), qUtf8Printable(text));
        ReportUnhandledError(receiver, text);
    }
    return false;
}

void ReportUnhandledError(QObject* receiver, const QString& text) {
    QString title = QStringLiteral("KEO");
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        const QWidget* window = widget->window();
        if (!window->objectName().isEmpty()) {
            title = window->objectName();
        }
    }
    try {
        platform::Messages().Show(text, title, platform::Buttons::Ok, platform::Icon::Exclamation);
    } catch (...) {
        // No message service (the program is ending): the log has it.
    }
}

}  // namespace keo::app
