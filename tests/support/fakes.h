#pragma once

#include <QDate>
#include <QString>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"

namespace keo::test {

struct ShownMessage {
    QString text;
    QString title;
    platform::Buttons buttons;
    platform::Icon icon;
};

// Records every box. An OK box is answered OK; a Yes/No box takes the next scripted answer, and
// one that nobody scripted fails the test (and is answered No), so a test never hangs on a dialog.
// A scripted answer that no question took fails the test too, when the box goes at the end of it:
// the question the test meant to answer was never asked.
class ScriptedMessageBox : public platform::MessageBox {
  public:
    ScriptedMessageBox() = default;
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;
    ~ScriptedMessageBox() override;

    platform::Answer Show(const QString& text, const QString& title, platform::Buttons buttons,
                          platform::Icon icon) override;

    void AnswerNext(platform::Answer answer) { answers_.push_back(answer); }
    void AnswerYes() { AnswerNext(platform::Answer::Yes); }
    void AnswerNo() { AnswerNext(platform::Answer::No); }

    const std::vector<ShownMessage>& Shown() const { return shown_; }
    // The texts of the boxes shown, in order.
    QStringList Texts() const;
    // The last box shown; fails the test when there is none.
    ShownMessage Last() const;
    void Clear() { shown_.clear(); }
    // Scripted answers nobody asked for.
    std::size_t UnusedAnswers() const { return answers_.size(); }

  private:
    std::vector<ShownMessage> shown_;
    std::deque<platform::Answer> answers_;
};

class FixedClock : public platform::Clock {
  public:
    explicit FixedClock(QDate today) : today_(today) {}
    QDate Today() const override { return today_; }
    void Set(QDate today) { today_ = today; }

  private:
    QDate today_;
};

}  // namespace keo::test
