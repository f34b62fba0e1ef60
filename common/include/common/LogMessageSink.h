#pragma once

#include "common/MessageSink.h"

namespace common {

// The message sink of a program without a window: each message becomes one log line
// (category "audivane.messages"); questions get a fixed answer, No unless told otherwise.
class LogMessageSink : public MessageSink {
public:
    explicit LogMessageSink(QString programTitle, bool answerYes = false);

    using MessageSink::showMessage;
    void showMessage(const QString& text, MessageKind kind, const QString& title) override;
    bool askYesNo(const QString& text, const QString& title) override;

private:
    QString m_programTitle;
    bool m_answerYes;
};

} // namespace common
