/*
 * Plays one file through an Output. The shared FilePlayerSource joins the output for the player's
 * whole lifetime. open builds a FilePlayerDecoder, hands it to the source and keeps the file's
 * duration, rate and bit rate. An Idle/Running/Paused state drives the source's playing flag and
 * raises the user's events. Position and sample queries go straight to the source.
 */
#include "audio/FilePlayer.h"

#include "FilePlayerDecoder.h"
#include "FilePlayerSource.h"
#include "LogText.h"

#include <filesystem>

namespace audio {

FilePlayer::FilePlayer(Output& output, LogCallback log)
    : output_(output), log_(std::move(log)), outputRate_(output.sampleRate()),
      source_(std::make_shared<detail::FilePlayerSource>(output.sampleRate())) {
    output_.add(source_);
}

FilePlayer::~FilePlayer() {
    // The output must let go of the source before its decoding thread ends.
    output_.remove(source_.get());
}

void FilePlayer::setEvents(Events events) {
    events_ = std::move(events);
}

void FilePlayer::raise(const std::function<void()>& event) {
    if (event) {
        event();
    }
}

// Closes first, so a failed open leaves nothing loaded. The error_code overload makes an
// unreadable path return false instead of throwing.
bool FilePlayer::open(const std::string& path) {
    close();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::string error;
    auto decoder = detail::FilePlayerDecoder::open(path, outputRate_, error);
    if (!decoder) {
        if (log_) {
            // Control characters in the decoder's message are escaped before they reach the log.
            log_(detail::escapeControls(error)); // it names a file of the folder
        }
        return false;
    }
    durationMs_ = decoder->durationMs();
    sampleRate_ = decoder->sampleRate();
    bitRateKbps_ = decoder->bitRateKbps();
    fileName_ = path;
    source_->load(std::move(decoder));
    return true;
}

void FilePlayer::close() {
    // Stops first, which may raise onStop, before the decoder is dropped.
    stop();
    source_->load(nullptr);
    fileName_.clear();
    durationMs_ = 0;
    sampleRate_ = 0;
    bitRateKbps_ = 0;
}

bool FilePlayer::loaded() const {
    // A file counts as loaded exactly when a name is kept, since only a successful open sets it.
    return !fileName_.empty();
}

std::int64_t FilePlayer::positionMs() const {
    return loaded() ? source_->positionMs() : 0;
}

void FilePlayer::setPositionMs(std::int64_t ms) {
    if (loaded()) {
        source_->seek(ms);
    }
}

void FilePlayer::reset() {
    // Seeks to the position the source reports, which sends the decoder back to that point.
    setPositionMs(positionMs());
}

void FilePlayer::setPlaying(bool playing) {
    // A player with nothing loaded is never set playing.
    source_->setPlaying(playing && loaded());
}

void FilePlayer::start() {
    // A paused player resumes and raises onRestart, not onStart.
    if (state_ == State::Paused) {
        resume();
        return;
    }
    if (state_ == State::Running) {
        // Restarting a running player first stops it, which rewinds to 0 and raises onStop.
        stop();
    }
    state_ = State::Running;
    raise(events_.onStart);
    // The start event may have paused, sought and resumed; only a start left standing plays.
    if (state_ == State::Running) {
        setPlaying(true);
    }
}

void FilePlayer::pause() {
    if (state_ != State::Running) {
        return;
    }
    // The state is changed before the event is raised, so a pause or resume called from the
    // handler sees the new state.
    state_ = State::Paused;
    setPlaying(false);
    raise(events_.onPause);
}

void FilePlayer::resume() {
    if (state_ != State::Paused) {
        return;
    }
    state_ = State::Running;
    setPlaying(true);
    raise(events_.onRestart);
}

void FilePlayer::stop() {
    if (state_ == State::Idle) {
        return;
    }
    // Set to Idle first, so a stop called from onStop returns at once. Stopping always rewinds to
    // 0.
    state_ = State::Idle;
    setPlaying(false);
    setPositionMs(0);
    raise(events_.onStop);
}

bool FilePlayer::endOfData() const {
    return source_->endOfData();
}

std::size_t FilePlayer::latest(float* stereo, std::size_t frames) const {
    return source_->latest(stereo, frames);
}

} // namespace audio
