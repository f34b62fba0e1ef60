// A stand-in encoder for the tests, started the way the recorder starts a real one:
//   audio_test_encoder MODE FILE
// copy  copies its standard input to FILE and ends when the input closes;
// buffer copies as copy does, through an output buffer of 256 KiB (1.5 s of sound): killed,
//       it leaves up to that much unwritten, as a real encoder leaves what it holds;
// stuck never reads its input;
// deaf  reads its input to the end, then goes on running as if it had not noticed;
// null  reads its input to the end and ends, writing nothing;
// fail  writes a complaint on standard error and ends with status 3.
// The ones that hang end by themselves after a minute, so that none outlives a failed test.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s copy|buffer|null|stuck|deaf|fail FILE\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    std::fprintf(stderr, "test encoder: %s\n", mode);
    if (std::strcmp(mode, "fail") == 0) {
        std::fprintf(stderr, "cannot encode: something is badly wrong\n");
        return 3;
    }
    if (std::strcmp(mode, "stuck") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    const bool buffered = std::strcmp(mode, "buffer") == 0;
    std::FILE* out = std::strcmp(mode, "copy") == 0 || buffered ? std::fopen(argv[2], "wb") : nullptr;
    static char held[256 * 1024]; // glibc takes the size only with a buffer given
    if (out != nullptr && buffered) {
        std::setvbuf(out, held, _IOFBF, sizeof held);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        if (out != nullptr &&
            std::fwrite(buffer, 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
            return 1;
        }
    }
    if (out != nullptr) {
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (std::strcmp(mode, "null") == 0) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(60)); // deaf
    return 0;
}
