/*
 * Routes every resource FFmpeg's HLS demuxer opens through one checked path. open() reads the
 * station playlist through openResource() and installs this object as the format's custom pb,
 * opaque and io_open/io_close2 hooks, so later opens come back through ioOpen(). openResource()
 * checks the address, opens it over the network and sniffs its first bytes. A playlist is then
 * read whole and vetted by acceptPlaylist(), while anything else keeps its connection. Each
 * resource becomes an AVIOContext whose read() serves the held bytes first and then the
 * connection; ioClose() frees it, clearing station_ when it was the station's reader.
 */
#include "HlsResources.h"

#include "Playlist.h"
#include "ResponseLineCapture.h"
#include "StreamLimits.h"
#include "audio/Errors.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace audio::detail {

namespace {

constexpr char kPlaylistStart[] = "#EXTM3U";
constexpr std::size_t kPlaylistStartSize = sizeof kPlaylistStart - 1;

// The network address inside an address of FFmpeg's decryption protocol ("crypto+https://...").
std::string withoutCrypto(const std::string& url) {
    // rfind with position 0 matches only at the start, so each check is a prefix test. Only the
    // first matching prefix is removed.
    for (const char* prefix : {"crypto+", "crypto:"}) {
        if (url.rfind(prefix, 0) == 0) {
            return url.substr(std::strlen(prefix));
        }
    }
    return url;
}

} // namespace

// What one of our readers reads: a playlist held whole, or a segment or key from the network
// (after the few bytes read to tell which it is).
struct HlsResources::Resource {
    // Lets the static read() reach the stream's byte budget through the owner's setup.
    HlsResources* owner = nullptr;
    std::string bytes; // the playlist, or the segment's first bytes
    // How many of `bytes` have already been handed to the reader.
    std::size_t at = 0;
    OpenedIoPtr io; // none for a playlist
};

HlsResources::HlsResources(Setup setup) : setup_(std::move(setup)) {}

HlsResources::~HlsResources() {
    if (station_) {
        ioClose(nullptr, station_);
    }
}

void HlsResources::fail(int code, const std::string& cause) {
    setup_.limits->fail(code, cause);
}

int HlsResources::open(AVFormatContext* format, std::string& address) {
    AVIOContext* pb = nullptr;
    // `address` is both the address opened and where the address after redirects is written back.
    const int rc = openResource(address, nullptr, true, &pb, &address);
    if (rc < 0) {
        return rc;
    }
    // Kept so that the destructor frees the station reader, which the format does not close under
    // custom I/O.
    station_ = pb;
    format->pb = pb;
    // Our reader is no protocol of FFmpeg's: the format must neither close nor query it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->opaque = this;
    format->io_open = &HlsResources::ioOpen;
    format->io_close2 = &HlsResources::ioClose;
    return 0;
}

int HlsResources::ioOpen(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options) {
    auto* me = static_cast<HlsResources*>(format->opaque);
    // Only reading is served; a request to write is refused.
    if (flags & AVIO_FLAG_WRITE) {
        return AVERROR(EACCES);
    }
    return me->openResource(url ? url : "", options, false, pb, nullptr);
}

int HlsResources::ioClose(AVFormatContext*, AVIOContext* pb) {
    if (!pb) {
        return 0;
    }
    if (pb->read_packet != &HlsResources::read) {
        return avio_close(pb); // not one of ours (nothing else opens through the hook)
    }
    auto* resource = static_cast<Resource*>(pb->opaque);
    // Clearing station_ keeps the destructor from freeing the same reader a second time.
    if (resource && resource->owner && resource->owner->station_ == pb) {
        resource->owner->station_ = nullptr;
    }
    // The Resource is freed before the context whose opaque pointed at it.
    delete resource;
    IoContextDeleter()(pb);
    return 0;
}

int HlsResources::read(void* opaque, uint8_t* buf, int size) {
    auto* resource = static_cast<Resource*>(opaque);
    if (size <= 0) {
        return 0;
    }
    // Held bytes are served first: the whole playlist, or the sniffed start of a segment. Only a
    // resource with io (a segment or key) counts them against the budget, so playlists never use
    // it. For example, a segment's 7 sniffed bytes read with size 4 go out as 4, then 3, then the
    // network takes over.
    if (resource->at < resource->bytes.size()) {
        const std::size_t n = std::min(resource->bytes.size() - resource->at, static_cast<std::size_t>(size));
        std::memcpy(buf, resource->bytes.data() + resource->at, n);
        resource->at += n;
        if (resource->io && !resource->owner->setup_.limits->count(n)) {
            return AVERROR_EXIT;
        }
        return static_cast<int>(n);
    }
    if (!resource->io) {
        return AVERROR_EOF;
    }
    const int n = avio_read_partial(resource->io.get(), buf, size);
    // A result of 0 from the connection is reported as end of file. Errors pass through unchanged.
    if (n <= 0) {
        return n == 0 ? AVERROR_EOF : n;
    }
    if (!resource->owner->setup_.limits->count(static_cast<std::size_t>(n))) {
        return AVERROR_EXIT;
    }
    return n;
}

int HlsResources::openResource(const std::string& url, AVDictionary** options, bool station, AVIOContext** pb,
                               std::string* finalAddress) {
    StreamLimits& limits = *setup_.limits;
    // Once the limits report expired, nothing more is opened.
    if (limits.expired()) {
        return AVERROR_EXIT;
    }
    // The checks use the network address, while the full url, crypto prefix included, is what
    // avio_open2 opens below.
    const std::string address = withoutCrypto(url);
    if (!isNetworkAddress(address)) {
        fail(ErrorFileOpen, "only http and https addresses are opened, not " + address);
        return AVERROR(EACCES);
    }
    // keepsHttps is given the station's origin, so under an https station a plain http entry is
    // refused before any connection is made.
    if (!keepsHttps(setup_.origin, address)) {
        fail(ErrorFileOpen, "https station leads to plain http: " + address);
        return AVERROR(EACCES);
    }
    AVDictionary* requestOptions = nullptr;
    // Copied, so that adding this request's options and avio_open2's changes to the dictionary
    // leave the caller's options as they were.
    if (options) {
        av_dict_copy(&requestOptions, *options, 0);
    }
    setup_.addOptions(&requestOptions);
    std::vector<std::string> lines;
    std::string tlsFailure;
    AVIOContext* raw = nullptr;
    int rc = 0;
    {
        // The capture lives only while avio_open2 runs. Its callbacks record header-line failures
        // and redirect downgrades in the limits as they happen, and its TLS complaint is taken
        // before it goes out of scope.
        ResponseLineCapture capture(
            lines, [this](const std::string& cause) { fail(ErrorFileForm, cause); },
            [this](const std::string& location) {
                if (!keepsHttps(setup_.origin, location)) {
                    fail(ErrorFileOpen, "https station redirected to plain http: " + location);
                }
            });
        rc = avio_open2(&raw, url.c_str(), AVIO_FLAG_READ, &setup_.interrupt, &requestOptions);
        tlsFailure = capture.tlsFailure();
    }
    av_dict_free(&requestOptions);
    if (rc < 0) {
        // Recorded only while the limits report opening and when no failure came first, so an
        // earlier cause is not overwritten.
        if (!tlsFailure.empty() && limits.opening() && limits.failure() == Ok) {
            // The server answered, but not in TLS (or not acceptably).
            tlsFailure_ = tlsFailure;
            fail(ErrorFileOpen, "TLS connection failed: " + tlsFailure);
        }
        return rc;
    }
    OpenedIoPtr io(raw);
    // The location after redirects, if any, is checked again here: the capture's redirect callback
    // only records a failure, while this check refuses the resource.
    const std::string location = optionText(io.get(), "location");
    if (!location.empty() && !keepsHttps(setup_.origin, location)) {
        fail(ErrorFileOpen, "https station redirected to plain http: " + location);
        return AVERROR(EACCES);
    }
    const std::string here = location.empty() ? address : location;
    if (finalAddress) {
        *finalAddress = here;
    }

    // A playlist begins with its tag; anything else is a segment or a key.
    std::string start(kPlaylistStartSize, '\0');
    // Reads the tag's length, 7 bytes. A shorter resource ends with EOF, keeps what came and
    // cannot match the tag.
    rc = avio_read(io.get(), reinterpret_cast<unsigned char*>(start.data()), static_cast<int>(start.size()));
    if (rc < 0 && rc != AVERROR_EOF) {
        return rc;
    }
    start.resize(static_cast<std::size_t>(std::max(rc, 0)));
    auto resource = std::make_unique<Resource>();
    resource->owner = this;
    resource->bytes = std::move(start);
    // Segments and keys get a 32 KiB buffer; playlists, already held in memory, get 4 KiB.
    int bufferSize = 32 * 1024;
    if (resource->bytes == kPlaylistStart) {
        // For a playlist the connection is read to its end here and is not moved into the
        // resource. Its reader serves only the held text.
        if (!acceptPlaylist(here, io.get(), resource->bytes)) {
            return AVERROR_EXIT;
        }
        bufferSize = 4096;
    } else if (station) {
        // The station's own address must be a playlist; anything else there fails the stream.
        fail(ErrorFileForm, "not an HLS playlist");
        return AVERROR_INVALIDDATA;
    } else {
        resource->io = std::move(io); // its bytes count as they are read, the first ones too
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    if (!buffer) {
        return AVERROR(ENOMEM);
    }
    AVIOContext* reader =
        avio_alloc_context(buffer, bufferSize, 0, resource.get(), &HlsResources::read, nullptr, nullptr);
    if (!reader) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // Not seekable: no seek callback is given, and the bytes come once, from memory or the
    // network.
    reader->seekable = 0;
    // Released only after the last step that can fail, so until here the unique pointers free the
    // resource on each error return.
    resource.release();
    *pb = reader;
    return 0;
}

bool HlsResources::acceptPlaylist(const std::string& address, AVIOContext* io, std::string& body) {
    unsigned char block[16 * 1024];
    for (;;) {
        const int n = avio_read_partial(io, block, sizeof block);
        // Reads until the connection reports its end. An error returns false, whether it came from
        // the interrupt or from a failed connection.
        if (n == AVERROR_EOF || n == 0) {
            break;
        }
        if (n < 0) {
            return false; // interrupted, or the connection failed
        }
        body.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
        // Checked after each append, so at most one block past the cap is held before the refusal.
        if (body.size() > kPlaylistBytes) {
            fail(ErrorFileForm,
                 "playlist " + address + " is larger than " + std::to_string(kPlaylistBytes / 1024) + " KiB");
            return false;
        }
    }
    const HlsPlaylistFacts facts = examineHlsPlaylist(address, body);
    if (!facts.downgrade.empty()) {
        fail(ErrorFileOpen, "https station's playlist " + address + " names plain http: " + facts.downgrade);
        return false;
    }
    if (facts.streams > kMaxStreams) {
        fail(ErrorFileForm, "playlist " + address + " lists " + std::to_string(facts.streams) +
                                " streams, more than " + std::to_string(kMaxStreams));
        return false;
    }
    // Keyed by address, so a reload replaces its playlist's share instead of adding to it, and the
    // total covers every playlist opened so far. For example, shares of 10 MiB and 7 MiB sum to 17
    // MiB, which is over 16 MiB, and the message reports 17.
    expanded_[address] = facts.expandedBytes;
    const std::size_t total =
        std::accumulate(expanded_.begin(), expanded_.end(), std::size_t{0},
                        [](std::size_t sum, const auto& entry) { return sum + entry.second; });
    if (total > kExpandedBytes) {
        fail(ErrorFileForm, "playlist " + address + " would take about " + std::to_string(total >> 20) +
                                " MiB to hold (" + std::to_string(facts.segments) + " segments)");
        return false;
    }
    return true;
}

} // namespace audio::detail
