/*
 * Reports a tracer by reading the TracerPid line of the process's status file under /proc.
 */
#include "ui/DiagnosticMode.h"

#include <QFile>
#include <QList>

namespace ui {

qint64 tracerPid(const QByteArray& status) {
    for (const QByteArray& linha : status.split('\n')) {
        if (linha.startsWith("TracerPid:")) {
            bool ok = false;
            // Skips the 10 characters of "TracerPid:". A zero, negative or unparsable value gives
            // 0.
            const qint64 pid = linha.mid(10).trimmed().toLongLong(&ok);
            return ok && pid > 0 ? pid : 0;
        }
    }
    return 0;
}

bool debuggerPresent() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        // When the file can't be opened, no tracer is reported.
        return false;
    }
    return tracerPid(status.readAll()) != 0;
}

} // namespace ui
