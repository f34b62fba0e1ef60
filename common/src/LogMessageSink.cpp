/*
 * Sends messages and yes/no questions to the Qt log instead of showing them. Warnings and errors
 * are logged as warnings of the lcMessages category, and the other kinds as information, each
 * after a caption. askYesNo logs the question with the answer fixed at construction and returns
 * that answer.
 */
#include "common/LogMessageSink.h"

#include <QLoggingCategory>

namespace common {

namespace {
Q_LOGGING_CATEGORY(lcMessages, "audivane.messages")
}

LogMessageSink::LogMessageSink(QString programTitle, bool answerYes)
    : m_programTitle(std::move(programTitle)), m_answerYes(answerYes) {}

void LogMessageSink::showMessage(const QString& text, MessageKind kind, const QString& title) {
    // An empty title falls back to the program title given at construction, so every line carries
    // a caption.
    const QString caption = title.isEmpty() ? m_programTitle : title;
    switch (kind) {
    case MessageKind::Warning:
    case MessageKind::Error:
        qCWarning(lcMessages).noquote() << caption + QStringLiteral(": ") + text;
        break;
    case MessageKind::Plain:
    case MessageKind::Information:
        qCInfo(lcMessages).noquote() << caption + QStringLiteral(": ") + text;
        break;
    }
}

bool LogMessageSink::askYesNo(const QString& text, const QString& title) {
    const QString caption = title.isEmpty() ? m_programTitle : title;
    qCInfo(lcMessages).noquote() << caption + QStringLiteral(": ") + text
                                 << (m_answerYes ? "(answered Yes)" : "(answered No)");
    return m_answerYes;
}

} // namespace common
