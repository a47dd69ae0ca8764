/*
 * Stands in for the program's message boxes in tests: each box is recorded, and questions draw
 * their answers from a queue in the order they were scripted. Failures are reported with
 * ADD_FAILURE, which doesn't stop the test, so each path still returns a value.
 */
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace keo::test {

ScriptedMessageBox::~ScriptedMessageBox() {
    if (answers_.empty()) {
        return;
    }
    QStringList unused;
    for (const platform::Answer answer : answers_) {
        unused << (answer == platform::Answer::Yes  ? QStringLiteral("Yes")
                   : answer == platform::Answer::No ? QStringLiteral("No")
                                                    : QStringLiteral("OK"));
    }
    ADD_FAILURE() << "scripted answers never asked for: " << unused.join(u' ').toStdString()
                  << "; boxes shown: " << Texts().join(QStringLiteral(" | ")).toStdString();
}

platform::Answer ScriptedMessageBox::Show(const QString& text, const QString& title, platform::Buttons buttons,
                                          platform::Icon icon) {
    // Recorded before any answer is chosen, so an unscripted question also appears in Texts() and
    // Last().
    shown_.push_back({text, title, buttons, icon});
    // An OK box leaves the queue alone: with Yes scripted, an OK box and then a question, the
    // question gets the Yes.
    if (buttons == platform::Buttons::Ok) {
        return platform::Answer::Ok;
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "unscripted question: " << title.toStdString() << ": " << text.toStdString();
        return platform::Answer::No;
    }
    const platform::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

QStringList ScriptedMessageBox::Texts() const {
    QStringList texts;
    for (const ShownMessage& message : shown_) {
        texts << message.text;
    }
    return texts;
}

ShownMessage ScriptedMessageBox::Last() const {
    // back() on an empty vector is undefined, hence the blank message.
    if (shown_.empty()) {
        ADD_FAILURE() << "no message was shown";
        return {};
    }
    return shown_.back();
}

}  // namespace keo::test
