/*
 * Each thread keeps its own last error code, which starts at Ok.
 */
#include "audio/Errors.h"

namespace audio {

namespace {
thread_local int threadLastError = Ok;
}

int lastError() {
    return threadLastError;
}

void setLastError(int code) {
    threadLastError = code;
}

} // namespace audio
