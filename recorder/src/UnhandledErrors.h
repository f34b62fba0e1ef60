#pragma once

// What nothing else catches goes to the error log "Erros.log" (screen "Audivane", the
// exception's message and type): an exception that escapes an event handler on any thread,
// and, just before the process ends, one that ends it.

#include <QCoreApplication>

#include <exception>

namespace common {
class ErrorLog;
}

namespace recorder {

// One entry for the exception; `seVazia` when it carries no message. Nothing while no log is
// set (LastResort). Any thread.
void logUnhandled(const std::exception_ptr& e, const QString& seVazia);

// Makes a log the one for what nothing else catches, for as long as this object lives.
class LastResort {
public:
    explicit LastResort(const common::ErrorLog& log);
    ~LastResort();
    LastResort(const LastResort&) = delete;
    LastResort& operator=(const LastResort&) = delete;
};

// The application object of either way of running (QCoreApplication headless, QApplication
// with the window): what an event handler throws is written to the error log, nothing is
// shown and the program goes on.
template <class Application> class GuardedApplication final : public Application {
public:
    using Application::Application;
    bool notify(QObject* receptor, QEvent* evento) override {
        try {
            return Application::notify(receptor, evento);
        } catch (...) {
            logUnhandled(std::current_exception(), QString());
            return false;
        }
    }
};

} // namespace recorder
