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
    const AVCodecParameters& p = *stream.codecpar;
    stream_ = CopiedStream{p.codec_id, p.sample_rate, p.ch_layout.nb_channels, stream.time_base, {}, {}, {}};
    AVCodecParameters* copy = avcodec_parameters_alloc();
    if (copy && avcodec_parameters_copy(copy, &p) >= 0) {
        stream_->parameters = std::shared_ptr<const AVCodecParameters>(copy, [](const AVCodecParameters* c) {
            avcodec_parameters_free(const_cast<AVCodecParameters**>(&c));
        });
    } else {
        avcodec_parameters_free(&copy);
    }
    for (const AVDictionaryEntry* e = nullptr;
         (e = av_dict_get(stream.metadata, "", e, AV_DICT_IGNORE_SUFFIX));) {
        stream_->comments.emplace_back(e->key, e->value);
    }
    codecName_ = avcodec_get_name(p.codec_id);
    // Vorbis headers carry a nominal rate; what the demuxers estimate for the others is none.
    nominalBitrate_ = p.codec_id == AV_CODEC_ID_VORBIS ? static_cast<int>((p.bit_rate + 500) / 1000) : 0;
    for (const PacketPtr& packet : opening) {
        noteShape(*packet);
    }
    notedAhead_ = opening.size();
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

double StreamCopy::seconds(const AVPacket& packet) const {
    if (packet.duration > 0 && stream_ && stream_->timeBase.den > 0) {
        return static_cast<double>(packet.duration) * av_q2d(stream_->timeBase);
    }
    return 1152.0 / 44100.0; // an MP3 frame's worth when a packet does not say
}

void StreamCopy::trimHeld() {
    while (heldSeconds_ > holdSeconds_ && !held_.empty()) {
        heldSeconds_ -= seconds(*held_.front());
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
    if (mode_ == Mode::Writing) {
        if (!file_->write(packet)) {
            endFile("cannot write (disk full?)");
        } else {
            if (PacketPtr copy(av_packet_clone(&packet)); copy) {
                unflushedSeconds_ += seconds(*copy);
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
            heldSeconds_ += seconds(*copy);
            held_.push_back(std::move(copy));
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
        held_.push_back(std::move(p));
    }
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
    std::string why;
    auto file = CopyFile::create(*stream_, path, tags, why);
    if (!file) {
        if (log_) {
            log_("Copy into " + path + " cannot start: " + why);
        }
        return false;
    }
    for (const PacketPtr& p : held_) {
        file->write(*p);
    }
    if (!file->flush()) {
        if (log_) {
            log_("Copy into " + path + " cannot start: cannot write (disk full?)");
        }
        file->finish();
        ::unlink(path.c_str()); // made by this call, under a name that did not exist
        return false;           // what was held stays held
    }
    held_.clear();
    heldSeconds_ = 0;
    toDecode_.clear();
    file_ = std::move(file);
    path_ = path;
    failed_ = false;
    mode_ = Mode::Writing;
    return true;
}

bool StreamCopy::stop() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Writing && !unflushed_.empty()) {
        flushWritten(); // a failure ends the file and holds what it did not get
    }
    const bool failed = std::exchange(failed_, false);
    if (mode_ != Mode::Writing) {
        return !failed;
    }
    leftOut_ += file_->framesLeftOut();
    const bool ok = file_->finish();
    if (!ok && log_) {
        log_("Copy into " + path_ + " failed: cannot close");
    }
    file_.reset();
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
    if (decode) {
        for (PacketPtr& p : held_) {
            toDecode_.push_back(std::move(p));
        }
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

std::uint64_t StreamCopy::framesLeftOut() const {
    std::lock_guard lock(mutex_);
    return leftOut_ + (file_ ? file_->framesLeftOut() : 0);
}

} // namespace audio::detail
