#pragma once

// The logical streams of an Ogg stream, for its copy. Ogg stations often chain: a song (or only
// new comments) starts a new logical stream with a new serial and headers of its own, which may
// declare another sample rate, channel count or codebooks. FFmpeg's Ogg reader keeps one
// AVStream through a chain: for Vorbis it passes the new headers on as packets of no duration
// and leaves the codec parameters (headers, rate, channels) those of the first logical stream;
// for Opus it takes the new headers in itself and updates the codec parameters. Its packet
// durations after a Vorbis chain are counted with the first logical stream's codebooks and
// rate, and the last packet before a chain has its end trimmed (by a wrong amount after a
// change of rate): a copy counts its Vorbis durations itself, per logical stream.

#include "CopyFile.h"
#include "Ffmpeg.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio::detail {

// What the stream is, from what its reader says of it now.
CopiedStream describeStream(const AVStream& stream);

// Whether two descriptions have the same headers for decoding (comments aside): packets of one
// decode alike under the other's.
bool sameDecodingHeaders(const CopiedStream& a, const CopiedStream& b);

// The type of a Vorbis header packet (1 identification, 3 comments, 5 setup), 0 for sound.
int vorbisHeaderType(const AVPacket& packet);

// The three headers of a new Vorbis logical stream, gathered as their packets pass.
class VorbisHeaders {
public:
    // Takes a header packet; an identification header starts a new set.
    void add(const AVPacket& packet);
    bool gathering() const { return !ident_.empty(); }
    bool complete() const { return !ident_.empty() && !comments_.empty() && !setup_.empty(); }
    // The logical stream they describe: `previous` (the same codec) with these headers, rate,
    // channels, nominal rate and comments; nullptr when they are not valid Vorbis headers.
    std::shared_ptr<CopiedStream> stream(const CopiedStream& previous) const;
    void clear();

private:
    std::vector<std::uint8_t> ident_;
    std::vector<std::uint8_t> comments_;
    std::vector<std::uint8_t> setup_;
    std::vector<std::pair<std::string, std::string>> tags_;
};

// The packet's duration with the samples the reader trims off its end put back (the last
// packet of a logical stream, whose end is cut by its final granule position): in a copy that
// goes on past it, a shorter duration would make the final granule cut that much of the file's
// own end.
std::int64_t untrimmedDuration(const AVPacket& packet);

// Durations of Vorbis packets in samples of their logical stream, from its headers.
class VorbisDurations {
public:
    VorbisDurations() = default;
    ~VorbisDurations();
    VorbisDurations(const VorbisDurations&) = delete;
    VorbisDurations& operator=(const VorbisDurations&) = delete;

    // Set up for the headers of a logical stream (extradata as FFmpeg keeps them); false when
    // they do not parse (durations are then the reader's).
    bool reset(const AVCodecParameters& parameters);
    // The packet's duration, or fallback when it is no Vorbis audio packet of these headers.
    std::int64_t duration(const AVPacket& packet, std::int64_t fallback);

private:
    AVVorbisParseContext* parser_ = nullptr;
};

} // namespace audio::detail
