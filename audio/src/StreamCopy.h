#pragma once

// The copy side of one channel: the stream's own packets written to a file (CopyFile) instead
// of decoded sound fed to an encoder, with the same hand-over between two files as the encoder
// feed: packets that come while no file is written are held (up to EncoderLimits::holdSeconds)
// and go to the next file first, so that consecutive files hold every frame exactly once. It
// also tracks what the stream is (codec, rate, bit rate), for the choice between copying and
// encoding that the recorder makes at every file.
//
// A chained Ogg stream (OggLogicalStream.h) whose next logical stream has other headers for
// decoding ends the file being written after the last packet of the old one: the file ends
// cleanly, as far as it got, and reports that the stream changed (streamChanged()); what comes
// next is held under the new headers for the next file, which is described by them. A logical
// stream whose headers decode alike (only its comments are new) goes on in the same file. Held
// packets keep the description of the logical stream they belong to, so that no file ever
// holds packets of two logical streams with different headers.
//
// The decode thread offers every packet; the other calls come from any thread. Packets written
// reach the disk together at each flush (the decode thread has read all the stream sent so
// far) and at the latest a second and a half after they came; until then they are kept, so
// that a write the disk refuses leaves them held for the next file. One mutex guards all; a
// write to the file happens under it, on the decode thread, so a slow disk holds up this
// channel only.

#include "CopyFile.h"
#include "Ffmpeg.h"
#include "OggLogicalStream.h"
#include "audio/SoundSystem.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio::detail {

class StreamCopy {
public:
    // MP3 frames in a row at one bit rate that make a stream count as constant: about a second.
    static constexpr int kConstantFrames = 38;
    // The most sound written to a file and not yet on disk, seconds (a flush comes with each
    // piece of the stream, at most a second apart, before this is reached).
    static constexpr double kMostUnflushedSeconds = 1.5;

    StreamCopy(LogCallback log, double holdSeconds);
    ~StreamCopy();
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    // Decode thread, once the stream is open: what it is, from its headers and the packets read
    // while opening (which offer() gets later).
    void setStream(const AVStream& stream, const std::vector<PacketPtr>& opening);
    // Decode thread, before the first packet of a new Opus logical stream whose headers the
    // reader has taken in (stream's codec parameters): a file being written ends here when they
    // decode otherwise. Vorbis headers come as packets, to offer().
    void newHeaders(const AVStream& stream);
    // Any thread: what the stream is now; nullopt before it opened. icyBitrate (kbit/s, 0 when
    // unknown) stands in for a nominal rate the headers do not give, decodedRate for a sample
    // rate they do not give.
    std::optional<StreamFormat> format(int icyBitrate, int decodedRate) const;

    // Decode thread: one packet of the stream. Written to the file, held, or let pass. Packets
    // held for a file that will not come (the next file is encoded) are handed back in
    // `decodeFirst`, to be decoded before this one.
    void offer(const AVPacket& packet, std::vector<PacketPtr>& decodeFirst);

    // Decode thread: the packets written since the last flush go to disk now.
    void flush();

    // Any thread. Creates the file and writes the held packets, then every packet offered.
    bool start(const std::string& path, const CopyTags& tags);
    // Any thread: every packet offered before this call is in the file, which is closed; the
    // packets offered from now on are held. True when the file was written without error.
    bool stop();
    // Any thread: packets offered from now on are held (before a first file, between files).
    void hold();
    // Any thread: nothing is held any more; with decode, what was held is handed back by the
    // next offer() to be decoded (the sound of the next file), else it is dropped.
    void release(bool decode);
    bool writing() const;
    bool holding() const;
    // Any thread: the file of the latest start() has ended by itself where the stream went on
    // with other headers (a chained Ogg stream), cleanly; until the next start() or stop().
    bool streamChanged() const;
    std::uint64_t framesLeftOut() const;

private:
    enum class Mode { Off, Holding, Writing };
    using Description = std::shared_ptr<const CopiedStream>;
    // A packet held for the next file, with the logical stream it belongs to.
    struct Held {
        PacketPtr packet;
        Description stream;
    };
    // Under mutex_:
    void trimHeld();
    static double seconds(const AVPacket& packet, const CopiedStream& stream);
    void noteShape(const AVPacket& packet);
    void route(const AVPacket& packet);
    void offerVorbisHeader(const AVPacket& packet);
    void adopt(const std::shared_ptr<CopiedStream>& next); // a new logical stream begins
    void endAtNewHeaders();                                // the file's logical stream ended
    bool flushWritten();                                   // while writing
    bool closeFile();                     // under mutex_, while writing: closed whole, or the failure logged
    void endFile(const std::string& why); // the disk refused; written ones held

    const LogCallback log_;
    const double holdSeconds_;
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Off;
    std::shared_ptr<CopiedStream> stream_; // the latest logical stream
    Description fileStream_;               // the one of the file being written
    VorbisHeaders vorbisHeaders_;          // of a new logical stream, while they come
    VorbisDurations vorbisDurations_;      // of the latest logical stream
    std::string codecName_;
    int nominalBitrate_ = 0; // kbit/s from the headers, 0 unknown
    // MP3: the latest frame's rate and how many frames in a row had it.
    int frameBitrate_ = 0;
    int frameRate_ = 0;
    int sameBitrateRun_ = 0;
    int framesSeen_ = 0;
    std::size_t notedAhead_ = 0; // packets noted at setStream, still to be offered
    std::unique_ptr<CopyFile> file_;
    std::string path_;
    bool failed_ = false;
    bool streamChanged_ = false;
    std::vector<PacketPtr> unflushed_; // given to the file, not yet on disk
    double unflushedSeconds_ = 0;
    std::deque<Held> held_;
    double heldSeconds_ = 0;
    std::vector<PacketPtr> toDecode_;
    std::uint64_t leftOut_ = 0;
};

} // namespace audio::detail
