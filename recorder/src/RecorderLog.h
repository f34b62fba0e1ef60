#pragma once

// The recorder's log on standard error: one line per entry, with a time stamp. Lines carry text
// from elsewhere (stream addresses, server headers, settings values): its control characters
// are written out, so that it can neither steer the terminal nor split a line. Any thread.

#include <QString>

namespace recorder {

void writeLog(const QString& line);
// Qt's own messages go to the same log.
void logQtMessages();

} // namespace recorder
