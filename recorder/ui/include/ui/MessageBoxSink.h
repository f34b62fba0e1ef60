#pragma once

// The recorder window's message boxes: each message in a box over the window, titled
// "Audivane" unless told otherwise, with the icon of its kind. UI thread only.

#include "common/MessageSink.h"

class QWidget;

namespace ui {

class MessageBoxSink final : public common::MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent) : parent_(parent) {}

    using MessageSink::showMessage;
    void showMessage(const QString& text, common::MessageKind kind, const QString& title) override;
    // Yes and No, with the question icon.
    bool askYesNo(const QString& text, const QString& title) override;

private:
    QWidget* parent_;
};

} // namespace ui
