#include "OggCopyFile.h"

#include "audio/Errors.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace audio::detail {

namespace {

class OggCopyFile final : public CopyFile {
public:
    OggCopyFile(AVFormatContext* out, AVRational inputTimeBase, std::string path)
        : out_(out), inputTimeBase_(inputTimeBase), path_(std::move(path)) {}
    ~OggCopyFile() override { finish(); }

    bool write(const AVPacket& packet) override {
        if (!out_) {
            return false;
        }
        if (packet.size <= 0 || packet.duration <= 0) {
            ++leftOut_; // no sound of its own (the stream's headers again), or not a whole packet
            return true;
        }
        AVPacket* p = av_packet_clone(&packet);
        if (!p) {
            return false;
        }
        const AVRational outTb = out_->streams[0]->time_base;
        p->stream_index = 0;
        p->pos = -1;
        p->pts = p->dts = next_;
        p->duration = av_rescale_q(packet.duration, inputTimeBase_, outTb);
        next_ += p->duration;
        ++written_;
        const bool ok = av_write_frame(out_, p) >= 0 && av_write_frame(out_, nullptr) >= 0;
        av_packet_free(&p);
        avio_flush(out_->pb);
        return ok && out_->pb->error >= 0;
    }
    bool finish() override {
        if (!out_) {
            return true;
        }
        const bool ok = av_write_trailer(out_) >= 0;
        const bool closed = avio_closep(&out_->pb) >= 0;
        avformat_free_context(out_);
        out_ = nullptr;
        if (written_ == 0) {
            emptyIfNoFrame(path_);
        }
        return ok && closed;
    }
    std::uint64_t framesLeftOut() const override { return leftOut_; }

private:
    AVFormatContext* out_;
    const AVRational inputTimeBase_;
    const std::string path_;
    std::uint64_t written_ = 0;
    std::int64_t next_ = 0;
    std::uint64_t leftOut_ = 0;
};

} // namespace

std::unique_ptr<CopyFile> createOggCopyFile(const CopiedStream& stream, const std::string& path,
                                            const CopyTags& tags, std::string& why) {
    if (!stream.parameters || stream.parameters->extradata_size <= 0) {
        why = "the stream's headers are not known";
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    // Created here, so that an existing file is never written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + path + ": " + std::strerror(errno);
        setLastError(ErrorCreate);
        return nullptr;
    }
    ::close(fd);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, av_guess_format("ogg", nullptr, nullptr), nullptr,
                                       path.c_str()) < 0) {
        why = "no Ogg muxer";
        ::unlink(path.c_str());
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    AVStream* st = avformat_new_stream(out, nullptr);
    const auto fail = [&](const std::string& cause) -> std::unique_ptr<CopyFile> {
        why = cause;
        if (out->pb) {
            avio_closep(&out->pb);
        }
        avformat_free_context(out);
        ::unlink(path.c_str());
        setLastError(ErrorCreate);
        return nullptr;
    };
    if (!st || avcodec_parameters_copy(st->codecpar, stream.parameters.get()) < 0) {
        return fail("cannot set up the Ogg stream");
    }
    st->codecpar->codec_tag = 0;
    st->time_base =
        AVRational{1, stream.parameters->sample_rate > 0 ? stream.parameters->sample_rate : 48000};
    // The stream's own comments, then the station's title and artist as the encoders write them.
    for (const auto& [key, value] : stream.comments) {
        av_dict_set(&st->metadata, key.c_str(), value.c_str(), 0);
    }
    av_dict_set(&st->metadata, "title", tags.title.c_str(), 0);
    av_dict_set(&st->metadata, "artist", tags.artist.c_str(), 0);
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return fail("cannot open " + path);
    }
    // A page for every packet: nothing waits in memory for a page to fill.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "page_duration", "1", 0);
    const int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return fail("cannot write the Ogg headers of " + path);
    }
    avio_flush(out->pb);
    return std::make_unique<OggCopyFile>(out, stream.timeBase, path);
}

} // namespace audio::detail
