#pragma once

#include <QApplication>
#include <QString>

namespace keo::app {

// KEO's application object. Every handler is connected under its screen's error handler
// (platform::Screen::Connect), so nothing should escape into the event dispatch; this is the last
// resort for a fault of KEO itself: what escapes is logged and shown to the user instead of
// ending the program (each statement has taken effect or not, so the data stay as they were
// after the last statement that ran).
class KeoApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows text with the exclamation icon, titled with the name of the screen that receiver belongs
// to ("KEO" when it belongs to none).
void ReportUnhandledError(QObject* receiver, const QString& text);

}  // namespace keo::app
