#pragma once

// The encoder side of one channel: the running encoder program, its bounded queue, and the
// sound held while one file's encoder is replaced by the next one.

#include "audio/SoundSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio::detail {

// How long things may take and how much sound may wait. The defaults are the recorder's;
// tests shorten them.
struct EncoderLimits {
    // After its input is closed, an encoder that has not ended this long is killed; so is an
    // encoder that takes no sound at all for this long while its file is being closed.
    std::chrono::milliseconds stopTimeout{10000};
    // Sound waiting for a slow encoder; past it the oldest is dropped (and logged).
    double queueSeconds = 30.0;
    // Sound held between the stop of one file's encoder and the start of the next.
    double holdSeconds = 10.0;
    // The newest sound given to an encoder, given again to the next one when it ends by itself
    // (killed, its disk full): what it still held (its input pipe, its own buffers) was lost.
    double replaySeconds = 2.0;
};

class EncoderFeed {
public:
    // log is called from the feed's writer thread and from the threads that call start(),
    // stop() and the destructor; it must not wait for any of them (post, do not block).
    explicit EncoderFeed(LogCallback log, EncoderLimits limits = {});
    ~EncoderFeed(); // stops a running encoder as stop() does
    EncoderFeed(const EncoderFeed&) = delete;
    EncoderFeed& operator=(const EncoderFeed&) = delete;

    // Decode thread only: the channel's decoded sound, interleaved signed 16-bit stereo (what
    // the encoders read), at `rate` Hz. Never blocks: it never waits for an encoder.
    void push(const std::int16_t* stereo, std::size_t frames, int rate);

    // Any thread. outputRate 0 means the channel's rate. Sets lastError() on failure.
    // outputPath is the file the command line names; it is created before the program
    // starts and must not exist yet (an existing file is never overwritten). Empty: the
    // command line's last argument, where each of the recorder's command lines names it.
    // Sound pushed since the previous stop() (up to EncoderLimits::holdSeconds) is given to
    // this encoder first, so consecutive files hold every sample exactly once; after an
    // encoder that ended by itself, the last EncoderLimits::replaySeconds given to it come
    // first (sound twice rather than lost).
    bool start(const std::string& commandLine, int outputRate, int channelRate,
               const std::string& outputPath = {});
    // Any thread. Gives the encoder all sound pushed before this call, closes its input and
    // returns once the program has ended (killed after EncoderLimits::stopTimeout). True
    // when it ended by itself and without error.
    bool stop();
    // Any thread. Before the first start(): sound pushed from now on is held for it (up to
    // EncoderLimits::holdSeconds, the newest), as between two files.
    void hold();
    bool running() const;
    // Sound frames dropped because an encoder lagged or a hand-over took too long.
    std::uint64_t droppedFrames() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace audio::detail
