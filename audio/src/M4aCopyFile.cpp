/*
 * Makes ".m4a" copies of an AAC stream carried in ADTS. createM4aCopyFile() reads the object type,
 * rate index and channel configuration from a saved ADTS header and builds the two-byte
 * AudioSpecificConfig from them. It then starts an MP4 muxer with fragmenting options.
 * M4aCopyFile::write() strips each packet's ADTS header and passes the raw frame to writeStamped()
 * with its duration in the output time base.
 */
#include "M4aCopyFile.h"

#include "MuxedCopyFile.h"

#include "audio/Errors.h"

#include <cstring>

namespace audio::detail {

namespace {

// The header's length when the packet is one whole ADTS frame of a single raw block, else 0.
int adtsHeaderLength(const AVPacket& packet) {
    const std::uint8_t* d = packet.data;
    // Needs the 12-bit sync word and layer bits of 0. The 0xF6 mask ignores the MPEG version bit
    // and protection_absent.
    if (packet.size < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0) {
        return 0;
    }
    // frame_length is 13 bits spread over bytes 3 to 5 and includes the header. It must equal the
    // packet's size, so a packet holding part of a frame, or several frames, is refused.
    const int frameLength = ((d[3] & 0x03) << 11) | (d[4] << 3) | (d[5] >> 5);
    const int header = (d[1] & 0x01) != 0 ? 7 : 9; // protection absent: no CRC
    // The low two bits of byte 6 hold the number of raw data blocks minus one, so only a single
    // block is taken.
    if (frameLength != packet.size || (d[6] & 0x03) != 0 || frameLength <= header) {
        return 0;
    }
    return header;
}

class M4aCopyFile final : public MuxedCopyFile {
public:
    using MuxedCopyFile::MuxedCopyFile;

    bool write(const AVPacket& packet) override {
        if (!isOpen()) {
            return false;
        }
        const int header = adtsHeaderLength(packet);
        // A packet that is not one whole single-block frame is left out, and true is returned so
        // that the copy goes on.
        if (header == 0) {
            leaveOut();
            return true;
        }
        AVPacket* p = av_packet_alloc();
        if (!p || av_new_packet(p, packet.size - header) < 0) {
            av_packet_free(&p);
            return false;
        }
        std::memcpy(p->data, packet.data + header, static_cast<std::size_t>(packet.size - header));
        p->flags |= AV_PKT_FLAG_KEY;
        const AVRational outTb = outputStream().time_base;
        const int sampleRate = outputStream().codecpar->sample_rate;
        // Without a duration the packet is taken as 1024 samples, one AAC frame. At 44100 Hz into
        // a 1/44100 time base, for example, that is 1024 ticks.
        return writeStamped(p, packet.duration > 0 ? av_rescale_q(packet.duration, inputTimeBase(), outTb)
                                                   : av_rescale_q(1024, AVRational{1, sampleRate}, outTb));
    }
};

} // namespace

std::unique_ptr<CopyFile> createM4aCopyFile(const CopiedStream& stream, const std::string& path,
                                            const CopyTags& tags, std::string& why) {
    static constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    if (stream.adtsHeader.size() < 7) {
        why = "no ADTS frame seen yet (only AAC in ADTS is copied)";
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    const std::uint8_t* h = stream.adtsHeader.data();
    // The two profile bits plus one give the object type; profile 1, for example, becomes object
    // type 2.
    const int objectType = ((h[2] >> 6) & 0x03) + 1;
    const int rateIndex = (h[2] >> 2) & 0x0F;
    const int channelConfig = ((h[2] & 0x01) << 2) | (h[3] >> 6);
    // Indexes 13 to 15 have no rate in kRates, and channel configuration 0 gives no channel count
    // to set up from.
    if (rateIndex >= 13 || channelConfig == 0) {
        why = "an ADTS header this copy does not take";
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    AVFormatContext* out = createMuxerOutput("mp4", "MP4", path, why);
    if (!out) {
        return nullptr;
    }
    const auto fail = [&](const std::string& cause) -> std::unique_ptr<CopyFile> {
        abandonMuxerOutput(out, path, cause, why);
        return nullptr;
    };
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        return fail("cannot set up the MP4 stream");
    }
    AVCodecParameters* p = st->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_AAC;
    p->sample_rate = kRates[rateIndex];
    // Configuration 7 stands for eight channels; 1 to 6 are the channel counts themselves.
    av_channel_layout_default(&p->ch_layout, channelConfig == 7 ? 8 : channelConfig);
    // The AudioSpecificConfig: object type, rate index, channel configuration.
    p->extradata = static_cast<std::uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) {
        return fail("out of memory");
    }
    p->extradata_size = 2;
    // The config packs five bits of object type, four of rate index and four of channel
    // configuration. For example, type 2, index 4 and configuration 2 give bytes 0x12 and 0x10.
    p->extradata[0] = static_cast<std::uint8_t>((objectType << 3) | (rateIndex >> 1));
    p->extradata[1] = static_cast<std::uint8_t>(((rateIndex & 1) << 7) | (channelConfig << 3));
    st->time_base = AVRational{1, p->sample_rate};
    av_dict_set(&out->metadata, "title", tags.title.c_str(), 0);
    av_dict_set(&out->metadata, "artist", tags.artist.c_str(), 0);
    if (!startMuxerOutput(out, path, "movflags", "empty_moov+default_base_moof+frag_custom", "MP4 header",
                          why)) {
        return nullptr;
    }
    return std::make_unique<M4aCopyFile>(out, stream.timeBase, path);
}

} // namespace audio::detail
