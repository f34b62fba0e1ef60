/*
 * Provides the output that Ogg and MP4 copies share. createMuxerOutput claims the file name and
 * makes the output context, and the caller adds its stream. startMuxerOutput then opens the file
 * and writes the header. After that, MuxedCopyFile stamps each packet with its own running time
 * and closes through finish. A failure before the header is written goes through
 * abandonMuxerOutput, which removes the file. finish sets out_ to null, so the call from the
 * destructor after an explicit finish does nothing.
 */
#include "MuxedCopyFile.h"

#include "audio/Errors.h"

#include <unistd.h>

namespace audio::detail {

bool MuxedCopyFile::writeStamped(AVPacket* p, std::int64_t duration) {
    p->stream_index = 0;
    p->pos = -1;
    // Timestamps come from the file's own running count, not from the input's. With durations
    // 1024, 1024 and 1024, packets get pts 0, 1024 and 2048, so the copy starts at 0 and has no
    // gaps where packets were left out.
    p->pts = p->dts = next_;
    p->duration = duration;
    next_ += duration;
    ++written_;
    // Each packet complete in the output's buffer at once (for MP4, a fragment of its own).
    const bool ok = av_write_frame(out_, p) >= 0 && av_write_frame(out_, nullptr) >= 0;
    // p is freed whatever the write gave, so callers never free it themselves.
    av_packet_free(&p);
    // The I/O context's error field is checked as well, since buffered write failures are recorded
    // there.
    return ok && out_->pb->error >= 0;
}

bool MuxedCopyFile::flush() {
    if (!out_) {
        return false;
    }
    avio_flush(out_->pb);
    return out_->pb->error >= 0;
}

bool MuxedCopyFile::finish() {
    if (!out_) {
        return true;
    }
    // The trailer and the close are both attempted even when the trailer fails, so the file is
    // always closed and the context freed.
    const bool ok = av_write_trailer(out_) >= 0;
    const bool closed = avio_closep(&out_->pb) >= 0;
    avformat_free_context(out_);
    out_ = nullptr;
    if (written_ == 0) {
        emptyIfNoFrame(path_);
    }
    return ok && closed;
}

AVFormatContext* createMuxerOutput(const char* muxer, const std::string& muxerName, const std::string& path,
                                   std::string& why) {
    // The file is created here only to claim the name without overwriting; avio_open reopens it
    // later for writing.
    const int fd = createCopyFile(path, why);
    if (fd < 0) {
        return nullptr;
    }
    ::close(fd);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, av_guess_format(muxer, nullptr, nullptr), nullptr,
                                       path.c_str()) < 0) {
        why = "no " + muxerName + " muxer";
        ::unlink(path.c_str());
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    return out;
}

void abandonMuxerOutput(AVFormatContext* out, const std::string& path, const std::string& cause,
                        std::string& why) {
    why = cause;
    if (out->pb) {
        avio_closep(&out->pb);
    }
    avformat_free_context(out);
    ::unlink(path.c_str());
    setLastError(ErrorCreate);
}

bool startMuxerOutput(AVFormatContext* out, const std::string& path, const char* optionName,
                      const char* optionValue, const std::string& headerName, std::string& why) {
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        abandonMuxerOutput(out, path, "cannot open " + path, why);
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, optionName, optionValue, 0);
    const int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) {
        abandonMuxerOutput(out, path, "cannot write the " + headerName + " of " + path, why);
        return false;
    }
    avio_flush(out->pb);
    return true;
}

} // namespace audio::detail
