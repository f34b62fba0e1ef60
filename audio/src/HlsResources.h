#pragma once

// Every resource FFmpeg's HLS reader opens comes through here: the station's playlist, variant
// playlists and their reloads, segments and keys.
// - Only http and https addresses, and only https under an https station, redirects included:
//   anything else fails the stream with ErrorFileOpen and the address in the cause.
// - A playlist is read whole, at most kPlaylistBytes, and examined before the reader sees it:
//   more than kMaxStreams variant or rendition playlists, or more than kExpandedBytes of what
//   the reader would keep of the playlists (a long key address is copied into every segment),
//   fail the stream with ErrorFileForm.
// - Segments and keys count their bytes against the stream's byte budget (StreamLimits).
// - Every response's header lines are capped (ResponseLineCapture).
// Failures are recorded in the stream's limits, so that the interrupt callback ends the reader
// wherever it waits. Decode thread only: FFmpeg calls the hooks on the thread that reads.

#include "Ffmpeg.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace audio::detail {

class StreamLimits;

class HlsResources {
public:
    static constexpr std::size_t kPlaylistBytes = 1024 * 1024;
    static constexpr std::size_t kExpandedBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxStreams = 16;

    struct Setup {
        std::string origin;                             // the station's address
        std::function<void(AVDictionary**)> addOptions; // the options of every request
        StreamLimits* limits = nullptr;                 // outlives this
        AVIOInterruptCB interrupt{};
    };

    explicit HlsResources(Setup setup);
    // Frees the station playlist's reader: only after the format that read it is closed.
    ~HlsResources();
    HlsResources(const HlsResources&) = delete;
    HlsResources& operator=(const HlsResources&) = delete;

    // Reads the station's playlist and prepares `format` for the HLS reader: its pb reads the
    // playlist (custom I/O, owned here) and its io_open and io_close2 come here. `address`
    // becomes the playlist's address after redirects, which its relative entries resolve
    // against. 0, or an FFmpeg error (a failure of ours is in the limits).
    int open(AVFormatContext* format, std::string& address);

    // The TLS client's complaint when the station playlist's handshake failed, or "".
    const std::string& tlsFailure() const { return tlsFailure_; }

private:
    struct Resource;

    static int ioOpen(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                      AVDictionary** options);
    static int ioClose(AVFormatContext* format, AVIOContext* pb);
    static int read(void* opaque, uint8_t* buf, int size);

    // Opens `url` and makes a reader for it; `station`: the station's own playlist.
    int openResource(const std::string& url, AVDictionary** options, bool station, AVIOContext** pb,
                     std::string* finalAddress);
    // Reads the rest of a playlist, examines it; false (a failure recorded) when refused.
    bool acceptPlaylist(const std::string& address, AVIOContext* io, std::string& body);
    void fail(int code, const std::string& cause);

    const Setup setup_;
    std::string tlsFailure_;
    std::map<std::string, std::size_t> expanded_; // per playlist address, its latest reading
    AVIOContext* station_ = nullptr;              // the station playlist's reader
};

} // namespace audio::detail
