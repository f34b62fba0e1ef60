#pragma once

// The sound layer: receives internet radio streams, decodes them, plays them through the
// sound card (or a silent output where there is none), computes spectra and feeds external
// encoder programs. Every call may come from any thread. Callbacks run on the layer's own
// threads and never wait on the thread that opened the stream.

#include "audio/Errors.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio {

// A channel handle. Never 0; a freed handle is never given to another channel while the
// process lives, and keeps answering Activity::Stopped.
using Handle = std::uint32_t;

enum class Activity { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

// File positions of a stream channel, in bytes of the download buffer:
// End is the buffer's size, Download - Current is what is buffered and not yet decoded.
enum class FilePosition { Current = 0, Download = 1, End = 2 };

struct ChannelInfo {
    int sampleRate = 0; // decoded rate, Hz
    int channels = 0;   // decoded channel count as the stream carries it
};

// What a stream is, as its frames and headers declare it.
struct StreamFormat {
    std::string codec;  // FFmpeg's codec name: "mp3", "aac", "vorbis", "opus", ...
    int sampleRate = 0; // Hz
    // kbit/s. MP3: the frames' rate while it stays the same (0 once it varies within about a
    // second of frames); Vorbis: the nominal rate of its headers, else "icy-br"; other codecs:
    // "icy-br"; 0 unknown.
    int bitrate = 0;
};

// The tags a copied file gets (UTF-8).
struct CopyTags {
    std::string title;
    std::string artist;
};

// Called on the download thread for every received block (data, length > 0); with
// (nullptr, 0) for each status or header line while connecting when StreamOptions::statusLines
// is set; and with (nullptr, 0) exactly once when the download ends.
using DownloadCallback = std::function<void(const char* data, std::size_t length)>;

// Called exactly once, on a layer thread, after the channel has been freed.
using FreeCallback = std::function<void(Handle)>;

// Lines of diagnostics the layer wants in the program's log (encoder failures, drops).
using LogCallback = std::function<void(const std::string& line)>;

// Set (from any thread) to end an open in progress; see StreamOptions::cancel.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

struct StreamOptions {
    bool statusLines = true; // report header lines to the download callback with length 0
    bool autoFree = true;    // free the channel when its stream ends
    // What a played channel decodes before its first encoder starts (at once, a server's burst
    // of past sound) is kept for that encoder, up to the hold between two files, not dropped.
    bool keepForFirstEncoder = false;
    // Set (from any thread) while the open is in progress: the open ends at once and returns 0,
    // as if the server had failed, instead of waiting for the server or the stall time.
    CancelFlag cancel{};
};

struct Settings {
    bool playlistProcessing = true; // PLS/M3U addresses open the first stream they list
    int playbackBufferMs = 750;
    // An open gets this long in all; once open, this long without sound decoded ends the stream.
    int stallTimeoutMs = 15000;
    bool forceSilentOutput = false; // never touch a sound card (tests, servers)
    // HTTPS servers must show a certificate for their address signed by an authority of this
    // PEM file, or of the system's store when empty; a server that cannot is not opened.
    std::string tlsCaFile{};
};

struct Statistics {
    std::uint64_t droppedEncoderFrames = 0; // sound frames dropped because an encoder lagged
    int openChannels = 0;
    int runningEncoders = 0;
};

class SoundSystem {
public:
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Opens the default output, or the silent output when no device exists. Only a failure to
    // start even the silent output returns false.
    bool init(const Settings& settings = {});
    // Frees every channel (stopping its encoder first) and closes the output.
    void free();
    // Stops all output (every channel stops playing).
    void stopOutput();
    bool usingSilentOutput() const;

    void setPlaylistProcessing(bool on);
    void setPlaybackBufferMs(int ms);
    void setLogCallback(LogCallback log);

    // Opens an HTTP/HTTPS (Icecast, SHOUTcast, redirects, chunked, playlists) stream.
    // Blocks until the stream's format is known or it failed; 0 on failure (see lastError()).
    // A server gets the stall time in all and 1 MiB without a decoded frame (ErrorTimeout,
    // ErrorFileForm); once open, 512 KiB without one ends the stream like a stall. An https
    // address stays https: a redirect or playlist entry to anything else is ErrorFileOpen.
    Handle openUrl(const std::string& url, const StreamOptions& options, DownloadCallback onDownload);
    // The same through FFmpeg's HLS demuxer; each playlist may have 1 MiB, and its segments and
    // keys count against the same budget.
    Handle openHlsUrl(const std::string& url, const StreamOptions& options, DownloadCallback onDownload);

    // -1 when the channel has no such position.
    std::int64_t filePosition(Handle channel, FilePosition which) const;

    bool setVolume(Handle channel, float volume); // 0..1, changes only what is heard
    // The level the channel is heard at (1 until set); nullopt for a handle that is not open.
    std::optional<float> volume(Handle channel) const;
    bool setFreeCallback(Handle channel, FreeCallback onFree);
    bool play(Handle channel); // never restarts from the beginning
    Activity activity(Handle channel) const;
    std::optional<ChannelInfo> info(Handle channel) const;

    // The response's header lines and the ICY header lines ("icy-br:128", ...).
    std::vector<std::string> httpHeaders(Handle channel) const;
    std::vector<std::string> icyHeaders(Handle channel) const;

    // 1024-point FFT of the latest sound heard on the channel (at any volume): 512 magnitudes,
    // Hann window, normalised so that a full-scale sine gives about 1.0 in its bin and ordinary
    // broadcast audio spans roughly 0.01..0.18 (a bar of magnitude x 500 px fills 90 px).
    bool fft(Handle channel, float magnitudes[512]) const;

    bool stop(Handle channel);
    bool freeChannel(Handle channel);

    // Starts an external encoder on the channel. commandLine is split the Windows way
    // (double quotes group, \" is a literal quote) and the program started directly, no shell.
    // It receives raw interleaved signed 16-bit little-endian stereo at outputRate Hz
    // (0: the channel's own rate). One encoder per channel; sound decoded while no encoder
    // runs after stopEncoder() is held (up to 10 s) and given to the next encoder first.
    bool startEncoder(Handle channel, const std::string& commandLine, int outputRate = 0);
    // Closes the encoder's input and returns once the program has ended and closed its file
    // (killed and logged after 10 s).
    bool stopEncoder(Handle channel);
    bool encoderRunning(Handle channel) const;
    // What the stream is now (nullopt for a handle that is not open, or before it opened).
    std::optional<StreamFormat> streamFormat(Handle channel) const;
    // Instead of an encoder: writes the stream's own frames, undecoded, to a new file at path
    // (which must not exist), in the form the recorder's encoder of that format writes, with the
    // tags. Only codecs the layer can copy: MP3; Vorbis and Opus, into Ogg with a fresh serial and
    // granules from 0; AAC in ADTS, into a fragmented ".m4a" (index first, a fragment per frame);
    // anything else fails with ErrorNotAvailable.
    // What came since the previous file ended (stopEncoder) is written first, as with an
    // encoder; stopEncoder ends the file and encoderRunning tells whether it is being written.
    // While a channel is copied it decodes only what is heard (volume above 0) or shown (fft
    // asked for within the last second).
    bool startCopy(Handle channel, const std::string& path, const CopyTags& tags);
    // The channel's copy has ended by itself, cleanly, because its stream went on with headers
    // that decode otherwise (a chained Ogg stream: a new logical stream of another rate,
    // channel count or codebooks); encoderRunning is false. Its next file should start at once:
    // what the stream sends meanwhile is held for it, described by the new headers
    // (streamFormat). False again after stopEncoder or startCopy.
    bool copyStreamChanged(Handle channel) const;
    // Sound frames dropped on this channel so far because its encoder lagged (0 for a handle
    // that is not open).
    std::uint64_t droppedEncoderFrames(Handle channel) const;

    Statistics statistics() const;

    // FFmpeg library versions found at run time versus those built against.
    static bool libraryVersionsMatch();
    // Whether FFmpeg can decode the given codec ("aac", "wmav2", "opus", "mp3", ...).
    static bool hasDecoder(const char* name);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace audio
