// Installed as "lame" in the "Encoders" folder: runs Debian's lame with the recorder's MP3
// command line. That line asks for the encoder's process priority with "--priority N", an
// option only lame's Windows build knows; here it is taken out and applied as a niceness
// (0 and 1, low priority: nice 10; 2 and up: unchanged, raising it needs privileges), and
// lame replaces this program with the other arguments unchanged.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifndef LAME_PROGRAM
#define LAME_PROGRAM "/usr/bin/lame"
#endif

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(LAME_PROGRAM));
    for (int i = 1; i < argc; ++i) {
        const char* priority = nullptr;
        if (std::strcmp(argv[i], "--priority") == 0 && i + 1 < argc) {
            priority = argv[++i];
        } else if (std::strncmp(argv[i], "--priority=", 11) == 0) {
            priority = argv[i] + 11;
        } else {
            arguments.push_back(argv[i]);
            continue;
        }
        if (std::atoi(priority) <= 1) {
            errno = 0;
            if (setpriority(PRIO_PROCESS, 0, 10) != 0) {
                std::perror("lame: setpriority");
            }
        }
    }
    arguments.push_back(nullptr);
    execv(LAME_PROGRAM, arguments.data());
    std::fprintf(stderr, "lame: cannot run %s: %s\n", LAME_PROGRAM, std::strerror(errno));
    return 127;
}
