#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested = true; }
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Audivane"));
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // Nothing records yet: wait until asked to end.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    poll.start(200);
    return app.exec();
}
