#pragma once

// Error codes left by a failing sound layer call, for the calling thread. The numbers are
// those of the recorder's error text table, so its log lines stay meaningful.

namespace audio {

enum Error : int {
    Ok = 0,
    ErrorMemory = 1,
    ErrorFileOpen = 2, // cannot open (address refused, HTTP error, not found)
    ErrorDriver = 3,
    ErrorHandle = 5, // invalid handle
    ErrorFormat = 6,
    ErrorPosition = 7,
    ErrorInit = 8, // init() not called
    ErrorStart = 9,
    ErrorAlready = 14,
    ErrorNoChannel = 18,
    ErrorIllegalType = 19,
    ErrorIllegalParam = 20,
    ErrorNoPlay = 24,
    ErrorNotFile = 27,
    ErrorNoNet = 32,  // no network / name not resolved
    ErrorCreate = 33, // cannot create (encoder program or output file)
    ErrorNotAvailable = 37,
    ErrorTimeout = 40,
    ErrorFileForm = 41, // unsupported stream/file format
    ErrorCodec = 44,    // codec not available
    ErrorEnded = 45,
    ErrorBusy = 46,
    ErrorUnknown = -1,
};

// Last error of the calling thread.
int lastError();
void setLastError(int code);

} // namespace audio
