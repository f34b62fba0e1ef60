/*
 * Writes a stream's own packets to a file without decoding them, and picks the writer by codec:
 * AAC goes to the M4A writer, Vorbis and Opus go to the Ogg writer, and MP3 goes to the class
 * here. For MP3 the file is created only if it does not already exist. An ID3v2 tag with the title
 * and artist is written first. Mp3CopyFile then collects in memory each packet that is exactly one
 * frame, and flush() writes them to disk in one go. finish() flushes, closes, and empties the file
 * if no frame ever reached it.
 */
#include "CopyFile.h"

#include "M4aCopyFile.h"
#include "Mp3Frame.h"
#include "OggCopyFile.h"
#include "audio/Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace audio::detail {

namespace {

// Code points of a UTF-8 text; a malformed byte stands for itself (as in ISO-8859-1).
std::u32string codePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes. For C3 A9, extra is 1, cp starts
        // as 0xC3 & 0x1F = 3, and becomes (3 << 6) | 0x29 = 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0xF8 || i + static_cast<std::size_t>(extra) >= text.size()) {
            extra = 0; // no lead byte, or the text ends inside the character
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        // On a bad continuation byte, or a lead of 0xC0 or 0xC1, only the lead byte is kept as a
        // code point. Reading resumes at the next byte, so the bytes that follow are decoded
        // again.
        if (!ok || (extra > 0 && c < 0xC2)) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string textFrame(const char* id, const std::string& text) {
    const std::u32string cps = codePoints(text);
    bool ascii = true;
    for (const char32_t cp : cps) {
        // A malformed byte keeps its value of 0x80 or more, so it also forces the UTF-16 form.
        ascii = ascii && cp < 0x80;
    }
    std::string body;
    if (ascii) {
        body.push_back('\0');
        body += text;
    } else {
        body += std::string("\x01\xFF\xFE", 3);
        const auto unit = [&body](char32_t u) {
            body.push_back(static_cast<char>(u & 0xFF));
            body.push_back(static_cast<char>((u >> 8) & 0xFF));
        };
        for (char32_t cp : cps) {
            // A code point above the basic plane becomes a surrogate pair. 0x1F600 minus 0x10000
            // is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00, each
            // written low byte first.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                unit(0xD800 + (cp >> 10));
                unit(0xDC00 + (cp & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
    std::string frame(id, 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    // The frame size is the body's length as four plain big-endian bytes, unlike the tag's own
    // size.
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    frame += std::string(2, '\0'); // flags
    return frame + body;
}

// Bytes of data written to fd; fewer than length on a failure.
std::size_t writeAll(int fd, const void* data, std::size_t length) {
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, p + done, length - done);
        // An interrupted write is retried. A zero or failed write ends the loop, so the result
        // falls short of length.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// MP3: the tag, then every whole frame as it came.
class Mp3CopyFile final : public CopyFile {
public:
    Mp3CopyFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~Mp3CopyFile() override { finish(); }

    bool write(const AVPacket& packet) override {
        if (fd_ < 0) {
            return false;
        }
        const auto header = readMp3FrameHeader(packet.data, static_cast<std::size_t>(packet.size));
        if (!header || header->length != packet.size) {
            ++leftOut_; // a frame cut short (the stream's end) or no frame at all
            return true;
        }
        // Frames stay in memory until flush(); nothing reaches the disk here.
        pending_.append(reinterpret_cast<const char*>(packet.data), static_cast<std::size_t>(packet.size));
        ++pendingFrames_;
        return true;
    }
    bool flush() override {
        if (fd_ < 0 || pending_.empty()) {
            return fd_ >= 0;
        }
        const std::size_t done = writeAll(fd_, pending_.data(), pending_.size());
        const bool ok = done == pending_.size();
        if (ok) {
            written_ += pendingFrames_;
        } else if (const off_t end = ::lseek(fd_, 0, SEEK_CUR); end >= 0) {
            // A part of the frames made it: the file ends with the last whole flush instead.
            const off_t before = end - static_cast<off_t>(done);
            // The value end - done is the offset where this flush began, so truncating there
            // removes its partial bytes. If the truncate or the seek back fails, the descriptor is
            // closed, and later write() and flush() calls return false.
            if (::ftruncate(fd_, before) != 0 || ::lseek(fd_, before, SEEK_SET) < 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        // Pending frames are discarded even after a failure, so a later flush never retries them.
        pending_.clear();
        pendingFrames_ = 0;
        return ok;
    }
    bool finish() override {
        if (fd_ < 0) {
            return true;
        }
        const bool flushed = flush();
        // flush() may already have closed the descriptor; that counts as a failed close.
        const bool closed = fd_ >= 0 && ::close(fd_) == 0;
        if (written_ == 0) {
            emptyIfNoFrame(path_);
        }
        // With fd_ at -1, the destructor's call to finish() returns true without touching the
        // file.
        fd_ = -1;
        return flushed && closed;
    }
    std::uint64_t framesLeftOut() const override { return leftOut_; }

private:
    int fd_;
    const std::string path_;
    std::string pending_; // whole frames taken since the last flush
    std::uint64_t pendingFrames_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t leftOut_ = 0;
};

} // namespace

int createCopyFile(const std::string& path, std::string& why) {
    // O_EXCL makes the call fail when path already exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + path + ": " + std::strerror(errno);
        setLastError(ErrorCreate);
    }
    return fd;
}

void emptyIfNoFrame(const std::string& path) {
    // A file of headers alone is no recording: left empty, it is deleted like an encoder's empty
    // file (the engine's close).
    if (::truncate(path.c_str(), 0) != 0) {
        // Nothing more to do: the file stays as written.
    }
}

std::string id3v2Tag(const std::string& title, const std::string& artist) {
    const std::string frames = textFrame("TIT2", title) + textFrame("TPE1", artist);
    std::string tag("ID3\x03\x00\x00", 6);
    const auto size = static_cast<std::uint32_t>(frames.size());
    // The size keeps 7 bits per byte, highest first: 200 bytes of frames give 00 00 01 48.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(static_cast<char>((size >> shift) & 0x7F)); // synchsafe
    }
    return tag + frames;
}

bool CopyFile::copies(AVCodecID codec) {
    return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_VORBIS || codec == AV_CODEC_ID_OPUS ||
           codec == AV_CODEC_ID_AAC;
}

std::unique_ptr<CopyFile> CopyFile::create(const CopiedStream& stream, const std::string& path,
                                           const CopyTags& tags, std::string& why) {
    if (!copies(stream.codec)) {
        why = std::string("no copy of ") + avcodec_get_name(stream.codec) + " streams";
        setLastError(ErrorNotAvailable);
        return nullptr;
    }
    if (stream.codec == AV_CODEC_ID_AAC) {
        return createM4aCopyFile(stream, path, tags, why);
    }
    // After the AAC test, copies() leaves only MP3, Vorbis and Opus, so Vorbis and Opus go to the
    // Ogg writer.
    if (stream.codec != AV_CODEC_ID_MP3) {
        return createOggCopyFile(stream, path, tags, why);
    }
    const int fd = createCopyFile(path, why);
    if (fd < 0) {
        return nullptr;
    }
    const std::string tag = id3v2Tag(tags.title, tags.artist);
    if (writeAll(fd, tag.data(), tag.size()) != tag.size()) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        setLastError(ErrorCreate);
        return nullptr;
    }
    return std::make_unique<Mp3CopyFile>(fd, path);
}

} // namespace audio::detail
