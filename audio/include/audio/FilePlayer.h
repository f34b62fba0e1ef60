#pragma once

// Plays one sound file through the output: FFmpeg decodes it on a thread of its own into a
// buffer that the output drains. Control calls (open, start, pause, resume, stop, seek) come
// from one thread, the caller's; the events they raise run on that thread, inside the call:
//   start()  -> onStart           pause()  -> onPause
//   resume() -> onRestart         stop()   -> onStop (when started or paused)
// The end of the data raises no event on the output's thread: endOfData() turns true once the
// last sample has been handed to the output, for the caller's own timer to act on.

#include "audio/Output.h"
#include "audio/SoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace audio {

namespace detail {
class FilePlayerSource;
}

class FilePlayer {
public:
    struct Events {
        std::function<void()> onStart;
        std::function<void()> onPause;
        std::function<void()> onRestart;
        std::function<void()> onStop;
    };

    FilePlayer(Output& output, LogCallback log = {});
    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    void setEvents(Events events);

    // Loads the file (stopping what played before), read as MP3 from the file system only,
    // whatever it holds. False when it does not exist or cannot be decoded; nothing is loaded
    // then.
    bool open(const std::string& path);
    void close();
    bool loaded() const;
    const std::string& fileName() const { return fileName_; }

    // Of the loaded file; 0 when none.
    std::int64_t durationMs() const { return durationMs_; }
    int sampleRate() const { return sampleRate_; }
    int bitRateKbps() const { return bitRateKbps_; }

    // What is being heard, in ms from the start of the file.
    std::int64_t positionMs() const;
    // Drops what is buffered and goes on from `ms` (kept within the file).
    void setPositionMs(std::int64_t ms);
    // Drops what is buffered and decodes again from the position being heard.
    void reset();

    // Starts the output from the current position; already started: a paused output resumes, a
    // running one is stopped and started again.
    void start();
    void pause();
    void resume();
    // Stops the output and goes back to the beginning of the file.
    void stop();
    bool started() const { return state_ != State::Idle; }
    bool paused() const { return state_ == State::Paused; }

    // True once every sample of the file has been handed to the output, until the next seek,
    // start or open. Any thread.
    bool endOfData() const;

    // Copies the latest `frames` interleaved stereo frames heard (at outputRate()) into `stereo`;
    // returns how many there were. For meters and scopes; any thread.
    std::size_t latest(float* stereo, std::size_t frames) const;
    int outputRate() const { return outputRate_; }

private:
    enum class State { Idle, Running, Paused };

    void setPlaying(bool playing);
    static void raise(const std::function<void()>& event);

    Output& output_;
    LogCallback log_;
    const int outputRate_;
    std::shared_ptr<detail::FilePlayerSource> source_;
    Events events_;
    State state_ = State::Idle;
    std::string fileName_;
    std::int64_t durationMs_ = 0;
    int sampleRate_ = 0;
    int bitRateKbps_ = 0;
};

} // namespace audio
