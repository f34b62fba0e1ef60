#include "StreamCopy.h"

#include "Mp3Frame.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace audio::detail {

StreamCopy::StreamCopy(LogCallback log, double holdSeconds)
    : log_(std::move(log)), holdSeconds_(holdSeconds) {}

StreamCopy::~StreamCopy() {
    stop();
}

void StreamCopy::setStream(const AVStream& stream, const std::vector<PacketPtr>& opening) {
    std::lock_guard lock(mutex_);
    stream_ = std::make_shared<CopiedStream>(describeStream(stream));
    codecName_ = avcodec_get_name(stream_->codec);
    // Vorbis headers carry a nominal rate; what the demuxers estimate for the others is none.
    const AVCodecParameters& p = *stream.codecpar;
    nominalBitrate_ = p.codec_id == AV_CODEC_ID_VORBIS ? static_cast<int>((p.bit_rate + 500) / 1000) : 0;
    if (p.codec_id == AV_CODEC_ID_VORBIS) {
        vorbisDurations_.reset(p);
    }
    for (const PacketPtr& packet : opening) {
        noteShape(*packet);
    }
    notedAhead_ = opening.size();
}

void StreamCopy::newHeaders(const AVStream& stream) {
    std::lock_guard lock(mutex_);
    if (stream_ && stream_->codec == AV_CODEC_ID_OPUS && stream.codecpar->codec_id == AV_CODEC_ID_OPUS) {
        adopt(std::make_shared<CopiedStream>(describeStream(stream)));
    }
}

void StreamCopy::adopt(const std::shared_ptr<CopiedStream>& next) {
    if (sameDecodingHeaders(*stream_, *next)) {
        stream_->comments = next->comments; // a new song under the same headers: the same file
        return;
    }
    endAtNewHeaders();
    stream_ = next;
    if (stream_->codec == AV_CODEC_ID_VORBIS && stream_->parameters) {
        nominalBitrate_ = static_cast<int>((stream_->parameters->bit_rate + 500) / 1000);
        vorbisDurations_.reset(*stream_->parameters);
    }
}

void StreamCopy::endAtNewHeaders() {
    if (mode_ != Mode::Writing) {
        return; // what is held keeps the headers it came with
    }
    if (!unflushed_.empty() && !flushWritten()) {
        return; // ended as refused, what it did not get held
    }
    const bool ok = closeFile();
    if (ok && log_) {
        log_("Copy into " + path_ + " ends: the stream goes on with other headers");
    }
    failed_ = !ok;
    streamChanged_ = true;
}

std::optional<StreamFormat> StreamCopy::format(int icyBitrate, int decodedRate) const {
    std::lock_guard lock(mutex_);
    if (!stream_) {
        return std::nullopt;
    }
    StreamFormat f;
    f.codec = codecName_;
    f.sampleRate = stream_->sampleRate > 0 ? stream_->sampleRate : decodedRate;
    if (stream_->codec == AV_CODEC_ID_MP3) {
        // What the frames say: a rate that changed within the latest frames is no constant one.
        if (framesSeen_ > 0) {
            f.sampleRate = frameRate_;
        }
        const bool constant = framesSeen_ > 0 && sameBitrateRun_ >= std::min(framesSeen_, kConstantFrames);
        f.bitrate = constant ? frameBitrate_ : 0;
    } else {
        f.bitrate = nominalBitrate_ > 0 ? nominalBitrate_ : icyBitrate;
    }
    return f;
}

void StreamCopy::noteShape(const AVPacket& packet) {
    if (stream_ && stream_->codec == AV_CODEC_ID_AAC && packet.size >= 7 && packet.data[0] == 0xFF &&
        (packet.data[1] & 0xF6) == 0xF0) {
        stream_->adtsHeader.assign(packet.data, packet.data + 7); // what an .m4a's configuration is made of
        return;
    }
    if (!stream_ || stream_->codec != AV_CODEC_ID_MP3) {
        return;
    }
    const auto header = readMp3FrameHeader(packet.data, static_cast<std::size_t>(packet.size));
    if (!header) {
        return;
    }
    ++framesSeen_;
    framesSeen_ = std::min(framesSeen_, 1 << 20);
    if (header->bitrateKbps == frameBitrate_ && header->sampleRate == frameRate_) {
        sameBitrateRun_ = std::min(sameBitrateRun_ + 1, 1 << 20);
    } else {
        frameBitrate_ = header->bitrateKbps;
        frameRate_ = header->sampleRate;
        sameBitrateRun_ = 1;
    }
}

double StreamCopy::seconds(const AVPacket& packet, const CopiedStream& stream) {
    if (packet.duration > 0 && stream.timeBase.den > 0) {
        return static_cast<double>(packet.duration) * av_q2d(stream.timeBase);
    }
    return 1152.0 / 44100.0; // an MP3 frame's worth when a packet does not say
}

void StreamCopy::trimHeld() {
    while (heldSeconds_ > holdSeconds_ && !held_.empty()) {
        heldSeconds_ -= seconds(*held_.front().packet, *held_.front().stream);
        held_.pop_front();
    }
    if (held_.empty()) {
        heldSeconds_ = 0;
    }
}

void StreamCopy::offer(const AVPacket& packet, std::vector<PacketPtr>& decodeFirst) {
    std::lock_guard lock(mutex_);
    if (notedAhead_ > 0) {
        --notedAhead_;
    } else {
        noteShape(packet);
    }
    if (!toDecode_.empty()) {
        decodeFirst = std::move(toDecode_);
        toDecode_.clear();
    }
    if (stream_ && stream_->codec == AV_CODEC_ID_OPUS && untrimmedDuration(packet) != packet.duration) {
        if (PacketPtr own(av_packet_clone(&packet)); own) {
            own->duration = untrimmedDuration(packet);
            route(*own);
        }
        return;
    }
    if (!stream_ || stream_->codec != AV_CODEC_ID_VORBIS) {
        route(packet);
        return;
    }
    if (vorbisHeaderType(packet) != 0) {
        offerVorbisHeader(packet); // never written: each file gets its headers at its start
        return;
    }
    if (vorbisHeaders_.gathering()) {
        // Sound before the new headers were whole: they do not count, the old ones go on.
        vorbisHeaders_.clear();
        if (log_) {
            log_("Stream copy: incomplete Vorbis headers in the stream ignored");
        }
    }
    // Its duration counted by the headers it belongs to (the reader counts by the first ones).
    PacketPtr own(av_packet_clone(&packet));
    if (!own) {
        return;
    }
    own->duration = vorbisDurations_.duration(*own, own->duration);
    route(*own);
}

void StreamCopy::offerVorbisHeader(const AVPacket& packet) {
    vorbisHeaders_.add(packet);
    if (!vorbisHeaders_.complete()) {
        return;
    }
    if (auto next = vorbisHeaders_.stream(*stream_)) {
        adopt(next);
    } else if (log_) {
        log_("Stream copy: Vorbis headers in the stream that do not parse ignored");
    }
    vorbisHeaders_.clear();
}

void StreamCopy::route(const AVPacket& packet) {
    if (mode_ == Mode::Writing) {
        if (!file_->write(packet)) {
            endFile("cannot write (disk full?)");
        } else {
            if (PacketPtr copy(av_packet_clone(&packet)); copy) {
                unflushedSeconds_ += seconds(*copy, *stream_);
                unflushed_.push_back(std::move(copy));
            }
            if (unflushedSeconds_ >= kMostUnflushedSeconds) {
                flushWritten();
            }
            return; // on disk, or held again by a failed flush
        }
    }
    if (mode_ == Mode::Holding) {
        PacketPtr copy(av_packet_clone(&packet));
        if (copy) {
            heldSeconds_ += seconds(*copy, *stream_);
            held_.push_back(Held{std::move(copy), stream_});
            trimHeld();
        }
    }
}

void StreamCopy::flush() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Writing && !unflushed_.empty()) {
        flushWritten();
    }
}

bool StreamCopy::flushWritten() {
    if (file_->flush()) {
        unflushed_.clear();
        unflushedSeconds_ = 0;
        return true;
    }
    endFile("cannot write (disk full?)");
    return false;
}

void StreamCopy::endFile(const std::string& why) {
    if (log_) {
        log_("Copy into " + path_ + " failed: " + why);
    }
    file_->finish();
    file_.reset();
    failed_ = true;
    mode_ = Mode::Holding;
    // What the file did not get starts the next one (nothing is held while writing).
    for (PacketPtr& p : unflushed_) {
        held_.push_back(Held{std::move(p), fileStream_});
    }
    fileStream_.reset();
    heldSeconds_ = unflushedSeconds_;
    unflushed_.clear();
    unflushedSeconds_ = 0;
}

bool StreamCopy::start(const std::string& path, const CopyTags& tags) {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Writing) {
        setLastError(ErrorAlready);
        return false;
    }
    if (!stream_) {
        setLastError(ErrorNotAvailable);
        return false;
    }
    // The file is of the logical stream of the first packet it gets, and gets only its packets.
    const Description own = held_.empty() ? Description(stream_) : held_.front().stream;
    std::string why;
    auto file = CopyFile::create(*own, path, tags, why);
    if (!file) {
        if (log_) {
            log_("Copy into " + path + " cannot start: " + why);
        }
        return false;
    }
    std::size_t taken = 0;
    double takenSeconds = 0;
    for (; taken < held_.size() && held_[taken].stream == own; ++taken) {
        file->write(*held_[taken].packet);
        takenSeconds += seconds(*held_[taken].packet, *own);
    }
    if (!file->flush()) {
        if (log_) {
            log_("Copy into " + path + " cannot start: cannot write (disk full?)");
        }
        file->finish();
        ::unlink(path.c_str()); // made by this call, under a name that did not exist
        return false;           // what was held stays held
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(taken));
    heldSeconds_ = held_.empty() ? 0 : std::max(0.0, heldSeconds_ - takenSeconds);
    toDecode_.clear();
    file_ = std::move(file);
    fileStream_ = own;
    path_ = path;
    failed_ = false;
    streamChanged_ = false;
    mode_ = Mode::Writing;
    if (own != stream_) {
        endAtNewHeaders(); // its logical stream ended while it was held: the file ends with it
    }
    return true;
}

bool StreamCopy::stop() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Writing && !unflushed_.empty()) {
        flushWritten(); // a failure ends the file and holds what it did not get
    }
    const bool failed = std::exchange(failed_, false);
    streamChanged_ = false;
    if (mode_ != Mode::Writing) {
        return !failed;
    }
    return closeFile();
}

bool StreamCopy::closeFile() {
    leftOut_ += file_->framesLeftOut();
    const bool ok = file_->finish();
    if (!ok && log_) {
        log_("Copy into " + path_ + " failed: cannot close");
    }
    file_.reset();
    fileStream_.reset();
    mode_ = Mode::Holding;
    return ok;
}

void StreamCopy::hold() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Off) {
        mode_ = Mode::Holding;
    }
}

void StreamCopy::release(bool decode) {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Writing) {
        return;
    }
    std::size_t dropped = 0;
    for (Held& h : held_) {
        // The decoder has taken in the latest headers: packets of an earlier logical stream
        // with other headers would not decode right any more.
        if (decode && h.stream == stream_) {
            toDecode_.push_back(std::move(h.packet));
        } else if (decode) {
            ++dropped;
        }
    }
    if (dropped > 0 && log_) {
        log_("Stream copy: " + std::to_string(dropped) +
             " packets held under earlier headers not decoded for the next file");
    }
    held_.clear();
    heldSeconds_ = 0;
    mode_ = Mode::Off;
}

bool StreamCopy::writing() const {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Writing;
}

bool StreamCopy::holding() const {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Holding;
}

bool StreamCopy::streamChanged() const {
    std::lock_guard lock(mutex_);
    return streamChanged_;
}

std::uint64_t StreamCopy::framesLeftOut() const {
    std::lock_guard lock(mutex_);
    return leftOut_ + (file_ ? file_->framesLeftOut() : 0);
}

} // namespace audio::detail
