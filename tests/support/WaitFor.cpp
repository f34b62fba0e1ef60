/*
 * Polls a predicate every 5 ms against a steady-clock deadline, pumping Qt events only when called
 * on the application's thread.
 */
#include "WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace testsupport {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const QCoreApplication* application = QCoreApplication::instance();
    const bool onApplicationThread =
        application != nullptr && application->thread() == QThread::currentThread();
    while (!done()) {
        // Tested after done(), so a condition met just past the deadline still returns true.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        if (onApplicationThread) {
            QCoreApplication::processEvents();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
