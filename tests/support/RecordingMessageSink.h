/*
 * Collects the text of every message and yes/no question it receives, in order, ignoring the other
 * arguments.
 */
#pragma once

#include "common/MessageSink.h"

#include <QStringList>

// Keeps every message it is given, for tests.
class RecordingMessageSink : public common::MessageSink {
public:
    using MessageSink::showMessage;
    void showMessage(const QString& text, common::MessageKind, const QString&) override { messages << text; }
    bool askYesNo(const QString& text, const QString&) override {
        messages << text;
        return answer;
    }

    QStringList messages;
    // Returned by every askYesNo call; false unless a test sets it.
    bool answer = false;
};
