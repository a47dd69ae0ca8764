#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTranslator>
#include <cstdio>

#include "app/application.h"
#include "app/menus.h"
#include "app/startup.h"
#include "common/common.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/qt_message_box.h"
#include "platform/qt_printers.h"
#include "platform/screen_registry.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace {
bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
}  // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("KEO を表示する画面がありません。デスクトップで起動するか、QT_QPA_PLATFORM=vnc "
                                    "を設定して起動し、VNC ビューアでポート 5900 に接続してください。")
                         .toLocal8Bit()
                         .constData());
        return 2;
    }
    keo::app::KeoApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KEO"));
    QApplication::setOrganizationName(QStringLiteral("KEO"));
    keo::platform::InstallFontSubstitutions();
    // Without the translations the standard buttons stay in English; KEO works all the same.
    const std::unique_ptr<QTranslator> qtTexts = keo::platform::InstallQtJapaneseTexts();

    keo::platform::QtMessageBox messageBox;
    keo::platform::Settings settings;
    keo::platform::SystemClock clock;
    keo::platform::ScreenRegistry screens;
    auto& services = keo::platform::CurrentServices();
    services.messageBox = &messageBox;
    services.settings = &settings;
    services.clock = &clock;
    services.screens = &screens;

    const QString folder = keo::app::ProgramFolder();
    std::unique_ptr<keo::platform::InstanceLock> lock;
    try {
        keo::app::PrepareProgramFolder(folder, keo::app::InstalledTemplateFolder());
        // The file allows one KEO at a time; any number work at once on a server.
        if (!keo::db::Connection::IsServerUrl(keo::app::DatabaseLocation(folder))) {
            lock = keo::app::AcquireInstanceLock(folder);
        }
    } catch (const keo::Error& error) {
        messageBox.Show(error.Message(), QStringLiteral("KEO"), keo::platform::Buttons::Ok,
                        keo::platform::Icon::Exclamation);
        return 1;
    }

    keo::platform::PrinterCatalogOptions printerOptions;
    printerOptions.pdfFolder = folder + QStringLiteral("/PDF");
    printerOptions.pdfDeviceName = settings.TextValue(keo::platform::setting::kPdfDeviceName);
    printerOptions.defaultFontSize = settings.DoubleValue(keo::platform::setting::kFontSize);
    auto printers = keo::platform::MakeQtPrinterCatalog(printerOptions);
    services.printers = printers.get();

    keo::app::SetPasswordPrompt([]() -> std::optional<QString> {
        bool ok = false;
        const QString password = QInputDialog::getText(nullptr, QStringLiteral("KEO"),
                                                       QStringLiteral("データベースのパスワードを入力してください。"),
                                                       QLineEdit::Password, QString(), &ok);
        if (!ok) {
            return std::nullopt;
        }
        return password;
    });

    keo::app::RegisterAllScreens();
    screens.Show(keo::app::kMainMenu);
    const int code = QApplication::exec();
    screens.UnloadAll();
    keo::common::g_connection.reset();
    return code;
}
