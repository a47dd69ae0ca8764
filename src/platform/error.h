#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace keo {

// The one exception type of KEO. Its message is the text the user sees, in the system's words.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

  private:
    QString message_;
};

namespace platform {

// The text the user sees for the exception being handled: a keo::Error's own message, another
// exception's what(), or a general text for anything else. Call only inside a catch block.
QString CurrentFailureText();

// Runs body; whatever it throws is shown with the exclamation icon, an OK button and title, and
// goes no further. Returns false when body failed. Nothing escapes, not even a failure to show
// the message (that one is written to the log).
bool RunReportingErrors(const QString& title, const std::function<void()>& body);

}  // namespace platform

}  // namespace keo
