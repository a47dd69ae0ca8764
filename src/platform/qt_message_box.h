#pragma once

#include "platform/message_box.h"

namespace keo::platform {

// Shows QMessageBox, blocking until answered.
class QtMessageBox : public MessageBox {
  public:
    Answer Show(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
};

}  // namespace keo::platform
