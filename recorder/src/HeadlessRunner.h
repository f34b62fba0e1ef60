#pragma once

// The recorder without a window (--headless): it records one second after start-up and writes
// every log line, status line and message to standard error. SIGTERM or SIGINT stops recording
// as the record/stop toggle does, waits until every file has its final name, saves the
// settings and exits 0.

namespace recorder {

int runHeadless(int argc, char* argv[]);

} // namespace recorder
