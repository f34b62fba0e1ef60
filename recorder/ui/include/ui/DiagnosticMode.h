#pragma once

// Diagnostic mode is on when a debugger runs the program: on Linux, when /proc/self/status
// names a tracer at start-up. No setting, option or key switches it on.

#include <QByteArray>

namespace ui {

// The TracerPid of a /proc/<pid>/status text; 0 when there is none or it cannot be read.
qint64 tracerPid(const QByteArray& status);
// Read once, at start-up.
bool debuggerPresent();

} // namespace ui
