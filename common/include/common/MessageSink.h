#pragma once

#include <QString>

namespace common {

enum class MessageKind { Plain, Information, Warning, Error };

// Where the programs' message boxes go. The windows show a box titled with the program's
// title; a program without a window turns each message into a log line.
// Called on the thread that owns the sink (the main thread of each program).
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // An empty title means the program's own title ("Audivane", "Audivane (Player)").
    virtual void showMessage(const QString& text, MessageKind kind, const QString& title) = 0;

    // A question with the buttons Yes and No; true when the answer is Yes.
    virtual bool askYesNo(const QString& text, const QString& title) = 0;

    void showMessage(const QString& text) { showMessage(text, MessageKind::Plain, QString()); }
};

} // namespace common
