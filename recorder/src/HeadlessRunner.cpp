/*
 * Builds a guarded core application, runs start-up headless with no warning callback, and enters
 * the event loop only when start() yields no exit code.
 */
#include "HeadlessRunner.h"

#include "RecorderStartup.h"
#include "UnhandledErrors.h"

#include <QCoreApplication>

namespace recorder {

int runHeadless(int argc, char* argv[]) {
    GuardedApplication<QCoreApplication> app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Audivane"));
    RecorderStartup inicio(QCoreApplication::arguments().mid(1), true, {});
    if (const auto saida = inicio.start())
        return *saida;
    inicio.run();
    return QCoreApplication::exec();
}

} // namespace recorder
