#include "platform/error.h"

#include <QtGlobal>
#include <exception>

#include "platform/message_box.h"
#include "platform/services.h"

namespace keo::platform {

QString CurrentFailureText() {
    try {
        throw;
    } catch (const Error& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("予期しないエラーが発生しました。");
    }
}

bool RunReportingErrors(const QString& title, const std::function<void()>& body) {
    QString failure;
    try {
        body();
        return true;
    } catch (...) {
        failure = CurrentFailureText();
    }
    try {
        Messages().Show(failure, title, Buttons::Ok, Icon::Exclamation);
    } catch (...) {
        // No message service (the program is ending): the log is all that is left.
        qCritical("%s: %s", qUtf8Printable(title), qUtf8Printable(failure));
    }
    return false;
}

}  // namespace keo::platform
