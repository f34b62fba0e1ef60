#include "OggCopyFile.h"

#include "MuxedCopyFile.h"

#include "audio/Errors.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace audio::detail {

namespace {

class OggCopyFile final : public MuxedCopyFile {
public:
    using MuxedCopyFile::MuxedCopyFile;

    bool write(const AVPacket& packet) override {
        if (!isOpen()) {
            return false;
        }
        if (packet.size <= 0 || packet.duration <= 0) {
            leaveOut(); // no sound of its own (the stream's headers again), or not a whole packet
            return true;
        }
        AVPacket* p = av_packet_clone(&packet);
        if (!p) {
            return false;
        }
        return writeStamped(p, av_rescale_q(packet.duration, inputTimeBase(), outputStream().time_base));
    }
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
    AVFormatContext* out = createMuxerOutput("ogg", "Ogg", path, why);
    if (!out) {
        return nullptr;
    }
    AVStream* st = avformat_new_stream(out, nullptr);
    const auto fail = [&](const std::string& cause) -> std::unique_ptr<CopyFile> {
        abandonMuxerOutput(out, path, cause, why);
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
    // A page for every packet: nothing waits in memory for a page to fill.
    if (!startMuxerOutput(out, path, "page_duration", "1", "Ogg headers", why)) {
        return nullptr;
    }
    return std::make_unique<OggCopyFile>(out, stream.timeBase, path);
}

} // namespace audio::detail
