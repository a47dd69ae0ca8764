#pragma once

#include <memory>

#include "platform/message_box.h"

class QMessageBox;
class QTranslator;

namespace keo::platform {

// Shows QMessageBox, blocking until answered.
class QtMessageBox : public MessageBox {
  public:
    Answer Show(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
};

// Makes the box at least as wide as its title needs, with room for the window's own buttons: a
// short message under a long screen name would otherwise cut the title off.
void KeepTitleWhole(QMessageBox& box);

// Loads Qt's own Japanese texts (Debian's qt6-translations-l10n), so that the standard buttons of
// the boxes and dialogs read はい／いいえ／キャンセル, and installs them in the application. They
// stay installed while the returned translator lives; null when the translations are not there.
std::unique_ptr<QTranslator> InstallQtJapaneseTexts();

}  // namespace keo::platform
