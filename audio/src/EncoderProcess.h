#pragma once

// One running encoder program: started directly (no shell) with its standard input and
// standard error on pipes, its output file reserved beforehand so that nothing existing is
// ever overwritten, its error output drained and kept for the log, and its end awaited.
// Apart from start(), one thread at a time uses it (the feed's writer thread).

#include "audio/SoundSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace audio::detail {

class EncoderProcess {
public:
    explicit EncoderProcess(LogCallback log);
    ~EncoderProcess(); // kills and reaps a program still running
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    // Starts arguments[0] with the other arguments. When outputPath is not empty, it is
    // created first and must not exist yet: an existing file is never handed to an encoder.
    // False (logged, lastError() ErrorFileOpen for a program that cannot be run, ErrorCreate
    // otherwise) when the program did not start.
    bool start(const std::vector<std::string>& arguments, const std::string& outputPath);

    enum class Pump { Ready, Ended };
    // Waits at most timeout for the program to take input, writes what it takes and
    // advances data/bytes past it; drains the error output meanwhile. Ended once the program
    // has closed its input or ended. With bytes 0 it only drains and watches for the end.
    Pump pump(const std::uint8_t*& data, std::size_t& bytes, std::chrono::milliseconds timeout);

    // Closes the program's input: an encoder then finishes its file and ends.
    void closeInput();
    // Waits up to timeout for the program to end; true once it has ended.
    bool waitEnd(std::chrono::milliseconds timeout);
    // Kills the program and waits for it.
    void kill();

    bool ended() const { return ended_; }
    // Exit status of an ended program; -1 when a signal ended it.
    int exitStatus() const { return exitStatus_; }
    int termSignal() const { return termSignal_; }
    // The last few KiB of the program's error output.
    std::string errorOutput() const;
    const std::string& program() const { return program_; }
    pid_t pid() const { return pid_; }

private:
    void drainErrors();
    bool reap(bool block);

    LogCallback log_;
    std::string program_;
    pid_t pid_ = -1;
    int inputFd_ = -1;
    int errorFd_ = -1;
    int pidFd_ = -1;
    bool ended_ = false;
    int exitStatus_ = -1;
    int termSignal_ = 0;
    std::string errors_; // the latest error output
};

} // namespace audio::detail
