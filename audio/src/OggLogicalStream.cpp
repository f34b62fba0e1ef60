/*
 * Follows the logical streams of an Ogg chain for a copy. describeStream takes a snapshot of what
 * the reader reports, and sameDecodingHeaders decides whether a new logical stream decodes like
 * the old one. VorbisHeaders collects the identification, comments and setup packets as they pass
 * and builds a new CopiedStream from them with rebuilt extradata. VorbisDurations counts packet
 * lengths with those headers' own codebooks. Vorbis headers move in FFmpeg's extradata layout:
 * splitVorbisHeaders reads it and VorbisHeaders::stream writes it.
 */
#include "OggLogicalStream.h"

#include <array>
#include <cstring>

namespace audio::detail {

namespace {

// Little-endian 32-bit read, the byte order of Vorbis identification fields and of skip-samples
// side data.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A view into bytes held elsewhere. Equality compares contents, and two empty pieces are equal
// whatever their pointers, so memcmp never runs with size 0.
struct Piece {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool operator==(const Piece& o) const {
        return size == o.size && (size == 0 || std::memcmp(data, o.data, size) == 0);
    }
};

// The three Vorbis headers in FFmpeg's extradata: a count byte (2), the first two sizes in
// Xiph lacing, then the headers one after the other.
bool splitVorbisHeaders(const AVCodecParameters* p, std::array<Piece, 3>& out) {
    if (!p || !p->extradata || p->extradata_size < 3 || p->extradata[0] != 2) {
        return false;
    }
    const std::uint8_t* d = p->extradata;
    const auto size = static_cast<std::size_t>(p->extradata_size);
    std::size_t pos = 1;
    std::array<std::size_t, 3> length{};
    for (int i = 0; i < 2; ++i) {
        // Xiph lacing: each 255 byte adds 255, and the first smaller byte ends the value, so bytes
        // 255, 255, 10 give 520.
        while (pos < size && d[pos] == 255) {
            length[i] += 255;
            ++pos;
        }
        if (pos >= size) {
            return false;
        }
        length[i] += d[pos++];
    }
    // The two laced sizes must fit in what remains, and the setup header takes the rest. With 4000
    // bytes, pos 3 and sizes 30 and 100, the setup header is 3867 bytes.
    if (length[0] + length[1] > size - pos) {
        return false;
    }
    length[2] = size - pos - length[0] - length[1];
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = Piece{d + pos, length[i]};
        pos += length[i];
    }
    return true;
}

// Writes a size in Xiph lacing: 300 becomes 255, 45, and exactly 255 becomes 255, 0, because a 255
// byte alone means the size goes on.
void appendLacing(std::vector<std::uint8_t>& out, std::size_t value) {
    for (; value >= 255; value -= 255) {
        out.push_back(255);
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Shared ownership that frees the parameters with avcodec_parameters_free when the last owner
// goes. The const_cast is needed because the deleter receives a const pointer.
std::shared_ptr<const AVCodecParameters> ownParameters(AVCodecParameters* p) {
    return std::shared_ptr<const AVCodecParameters>(
        p, [](const AVCodecParameters* c) { avcodec_parameters_free(const_cast<AVCodecParameters**>(&c)); });
}

} // namespace

CopiedStream describeStream(const AVStream& stream) {
    const AVCodecParameters& p = *stream.codecpar;
    CopiedStream s{p.codec_id, p.sample_rate, p.ch_layout.nb_channels, stream.time_base, {}, {}, {}};
    if (p.codec_id == AV_CODEC_ID_VORBIS && p.sample_rate > 0) {
        s.timeBase = AVRational{1, p.sample_rate}; // the unit of its durations (VorbisDurations)
    }
    // The parameters are copied so that the description outlives later changes by the reader. If
    // the copy fails, the description has no parameters.
    AVCodecParameters* copy = avcodec_parameters_alloc();
    if (copy && avcodec_parameters_copy(copy, &p) >= 0) {
        s.parameters = ownParameters(copy);
    } else {
        avcodec_parameters_free(&copy);
    }
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // continues after it.
    for (const AVDictionaryEntry* e = nullptr;
         (e = av_dict_get(stream.metadata, "", e, AV_DICT_IGNORE_SUFFIX));) {
        s.comments.emplace_back(e->key, e->value);
    }
    return s;
}

bool sameDecodingHeaders(const CopiedStream& a, const CopiedStream& b) {
    if (a.codec != b.codec || a.sampleRate != b.sampleRate || a.channels != b.channels) {
        return false;
    }
    const AVCodecParameters* pa = a.parameters.get();
    const AVCodecParameters* pb = b.parameters.get();
    if (a.codec == AV_CODEC_ID_VORBIS) {
        // Identification and setup; the comments do not decode anything.
        std::array<Piece, 3> ha;
        std::array<Piece, 3> hb;
        // Only the identification (0) and setup (2) pieces are compared, so a chain that changes
        // only its comments counts as the same. A side that does not split makes them differ.
        return splitVorbisHeaders(pa, ha) && splitVorbisHeaders(pb, hb) && ha[0] == hb[0] && ha[2] == hb[2];
    }
    // For other codecs the whole extradata must match byte for byte. Two descriptions without
    // parameters match; one with and one without do not.
    if (!pa || !pb) {
        return pa == pb;
    }
    return Piece{pa->extradata, static_cast<std::size_t>(std::max(pa->extradata_size, 0))} ==
           Piece{pb->extradata, static_cast<std::size_t>(std::max(pb->extradata_size, 0))};
}

// A header packet starts with an odd type byte (1, 3 or 5) followed by the word vorbis. Anything
// else, including packets under 7 bytes, counts as sound.
int vorbisHeaderType(const AVPacket& packet) {
    if (packet.size < 7 || (packet.data[0] != 1 && packet.data[0] != 3 && packet.data[0] != 5) ||
        std::memcmp(packet.data + 1, "vorbis", 6) != 0) {
        return 0;
    }
    return packet.data[0];
}

// A new identification header discards any partial set, so a set cut short by the next chain
// starts over.
void VorbisHeaders::add(const AVPacket& packet) {
    const int type = vorbisHeaderType(packet);
    if (type == 1) {
        clear();
        ident_.assign(packet.data, packet.data + packet.size);
        return;
    }
    if (ident_.empty()) {
        return; // a set begins with its identification header
    }
    if (type == 3) {
        comments_.assign(packet.data, packet.data + packet.size);
        // The comments as FFmpeg's reader reads them, as at the stream's start.
        tags_.clear();
        std::size_t size = 0;
        // The reader attaches the parsed comments as packed side data. When that is absent or does
        // not unpack, tags_ stays empty.
        if (const std::uint8_t* packed =
                av_packet_get_side_data(&packet, AV_PKT_DATA_METADATA_UPDATE, &size)) {
            AVDictionary* dict = nullptr;
            if (av_packet_unpack_dictionary(packed, size, &dict) >= 0) {
                for (const AVDictionaryEntry* e = nullptr;
                     (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX));) {
                    tags_.emplace_back(e->key, e->value);
                }
            }
            av_dict_free(&dict);
        }
    } else if (type == 5) {
        // A repeated comments or setup header replaces the stored one, and sound packets change
        // nothing.
        setup_.assign(packet.data, packet.data + packet.size);
    }
}

void VorbisHeaders::clear() {
    ident_.clear();
    comments_.clear();
    setup_.clear();
    tags_.clear();
}

std::shared_ptr<CopiedStream> VorbisHeaders::stream(const CopiedStream& previous) const {
    // Identification: version 0, channels, rate, then the bit rates (maximum, nominal, minimum).
    if (!complete() || ident_.size() < 30 || le32(ident_.data() + 7) != 0 || !previous.parameters) {
        return nullptr;
    }
    const int channels = ident_[11];
    const auto rate = static_cast<int>(le32(ident_.data() + 12));
    const auto nominal = static_cast<std::int32_t>(le32(ident_.data() + 20));
    if (channels <= 0 || rate <= 0) {
        return nullptr;
    }
    // Rebuilt in the layout splitVorbisHeaders reads. Sizes 30 and 300 give the bytes 2, 30, 255,
    // 45, followed by the three headers.
    std::vector<std::uint8_t> extradata{2};
    appendLacing(extradata, ident_.size());
    appendLacing(extradata, comments_.size());
    for (const auto* header : {&ident_, &comments_, &setup_}) {
        extradata.insert(extradata.end(), header->begin(), header->end());
    }
    AVCodecParameters* p = avcodec_parameters_alloc();
    if (!p || avcodec_parameters_copy(p, previous.parameters.get()) < 0) {
        avcodec_parameters_free(&p);
        return nullptr;
    }
    // The copied extradata is replaced by a zeroed buffer with AV_INPUT_BUFFER_PADDING_SIZE extra
    // bytes, the padding FFmpeg expects after extradata.
    av_freep(&p->extradata);
    p->extradata_size = 0;
    p->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) {
        avcodec_parameters_free(&p);
        return nullptr;
    }
    std::memcpy(p->extradata, extradata.data(), extradata.size());
    p->extradata_size = static_cast<int>(extradata.size());
    p->sample_rate = rate;
    // The previous layout is dropped and a default one is set for the new channel count, which may
    // differ.
    av_channel_layout_uninit(&p->ch_layout);
    av_channel_layout_default(&p->ch_layout, channels);
    // A nominal rate of zero or below gives bit_rate 0.
    p->bit_rate = nominal > 0 ? nominal : 0;
    auto s = std::make_shared<CopiedStream>();
    s->codec = previous.codec;
    s->sampleRate = rate;
    s->channels = channels;
    // One sample of the new rate, the unit VorbisDurations counts in.
    s->timeBase = AVRational{1, rate};
    s->parameters = ownParameters(p);
    s->comments = tags_;
    return s;
}

// Skip-samples side data holds the samples to drop from the start in its first four bytes and from
// the end in the next four.
std::int64_t untrimmedDuration(const AVPacket& packet) {
    std::size_t size = 0;
    const std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip || size < 8 || packet.duration <= 0) {
        return packet.duration;
    }
    const std::uint32_t end = le32(skip + 4); // samples to discard from the end
    // Only an end trim from 1 to 47999 is put back: duration 576 with an end trim of 448 gives
    // 1024. Other values leave the reader's duration.
    return end > 0 && end < 48000 ? packet.duration + end : packet.duration;
}

VorbisDurations::~VorbisDurations() {
    av_vorbis_parse_free(&parser_);
}

bool VorbisDurations::reset(const AVCodecParameters& parameters) {
    // The old parser is freed first, so a failed reset leaves none, and duration then returns its
    // fallback.
    av_vorbis_parse_free(&parser_);
    if (parameters.extradata && parameters.extradata_size > 0) {
        parser_ = av_vorbis_parse_init(parameters.extradata, parameters.extradata_size);
    }
    return parser_ != nullptr;
}

std::int64_t VorbisDurations::duration(const AVPacket& packet, std::int64_t fallback) {
    if (!parser_ || packet.size <= 0) {
        return fallback;
    }
    int flags = 0;
    const int d = av_vorbis_parse_frame_flags(parser_, packet.data, packet.size, &flags);
    // Only a packet parsed as audio with no flags is trusted. A negative result or any flag set
    // (as for header packets) gives the fallback.
    return d >= 0 && flags == 0 ? d : fallback;
}

} // namespace audio::detail
