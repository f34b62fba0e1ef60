#pragma once

// One file written from a stream's own frames, without decoding them: the form each copied
// codec is stored in, as the recorder's encoders write that format. Created under a name that
// must not exist yet (an existing file is never overwritten). Frames are gathered by write()
// and put on disk together by flush(), which the channel calls whenever it has read all the
// stream sent so far (about twice a second): a file left by a crash holds every whole frame
// up to the last flush, at the cost of one disk write per flush instead of one per frame.

#include "Ffmpeg.h"
#include "audio/SoundSystem.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace audio::detail {

// What a copy needs to know of the stream (taken when it opened).
struct CopiedStream {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    AVRational timeBase{1, 1};
    std::shared_ptr<const AVCodecParameters> parameters;       // with the stream's own headers
    std::vector<std::pair<std::string, std::string>> comments; // the stream's own tags
    std::vector<std::uint8_t> adtsHeader;                      // AAC: the latest frame's header
};

class CopyFile {
public:
    virtual ~CopyFile() = default;
    // One packet of the stream, as demuxed, kept for the next flush(). False when it could not
    // be taken; a packet that is no whole frame of the codec is left out and counts as taken.
    virtual bool write(const AVPacket& packet) = 0;
    // Puts every packet taken since the last flush on disk. False on a write failure (the
    // disk full): the file then ends before those packets, as far as its format allows.
    virtual bool flush() = 0;
    // Completes and closes the file. False on a write failure.
    virtual bool finish() = 0;
    // Frames left out because they were no whole frame.
    virtual std::uint64_t framesLeftOut() const = 0;

    // Whether a stream of this codec can be copied.
    static bool copies(AVCodecID codec);
    // Creates the file and writes its header; nullptr (and lastError() set, the cause in
    // `why`) when it cannot.
    static std::unique_ptr<CopyFile> create(const CopiedStream& stream, const std::string& path,
                                            const CopyTags& tags, std::string& why);
};

// Creates path for writing, never over an existing file: its descriptor, or -1 with the cause
// in why and lastError() set to ErrorCreate.
int createCopyFile(const std::string& path, std::string& why);

// A copy closed without a single frame is made empty (headers alone are no recording).
void emptyIfNoFrame(const std::string& path);

// The ID3v2.3 tag the MP3 encoder writes: title (TIT2) and artist (TPE1), in ISO-8859-1 when the
// texts are ASCII, in UTF-16 with a byte-order mark otherwise. Texts are UTF-8.
std::string id3v2Tag(const std::string& title, const std::string& artist);

} // namespace audio::detail
