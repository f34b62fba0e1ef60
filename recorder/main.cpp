// The recorder.
//
//   Audivane [S] [--ini FILE]        the window; records one second after start-up when
//                                    "sAutoGravar" is "S" or when started with the single
//                                    parameter S
//   Audivane --headless [--ini FILE] [--assume-online]
//                                    no window: records one second after start-up, always, and
//                                    writes every log line to standard error
// For tests and demonstrations: --clock-speed N runs the recorder's clock N times faster (file
// lengths, timers and stamps alike); --memory-limit-kib N lowers the memory watchdog's limit.
//
// SIGTERM or SIGINT stops recording as the record/stop toggle does, waits until every file has
// its final name, saves the settings and exits 0. A second recorder started on the same
// settings file records nothing and exits 3.

#include "HeadlessRunner.h"
#include "RecorderLog.h"
#include "WindowRunner.h"

#include "common/Process.h"

#include <cstring>

int main(int argc, char* argv[]) {
    common::prepareAllocator();
    recorder::logQtMessages();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            return recorder::runHeadless(argc, argv);
    }
    return recorder::runWindow(argc, argv);
}
