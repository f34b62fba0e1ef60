#pragma once

// One request for a station's stream through FFmpeg's HTTP client: Icy metadata asked for, no
// reconnection of its own, TLS verified against the system's certificate store (or the given
// file). A redirect that leaves https under an https station stops the request before the plain
// one is sent. The request options of an HLS stream's playlists, segments and keys come from
// here too, so that every request of a station carries the same TLS rules.

#include "Ffmpeg.h"

#include <string>
#include <vector>

namespace audio::detail {

class StreamHost;
class StreamLimits;

struct StreamResponse {
    OpenedIoPtr io;
    std::vector<std::string> headerLines; // of the last response, after redirects
    std::string mime;                     // its content type, in lower case
    // A read that returns less than asked has emptied the connection: plain TCP carrying the
    // body as it is. Over TLS a read hands over one record, a chunked body one chunk, and a
    // body with ICY metadata blocks stops at each block, however much more is waiting.
    bool shortReadDrains = false;
};

class StreamConnection {
public:
    struct Setup {
        std::string station;            // the station's address: https stays https
        std::string tlsCaFile;          // empty: the system's certificate store
        StreamLimits* limits = nullptr; // outlives this
        AVIOInterruptCB interrupt{};
    };

    StreamConnection(StreamHost& host, Setup setup);

    // Download thread. Opens `url`: Ok with the response, or an error code with its cause
    // logged (nothing logged while the channel closes).
    int open(const std::string& url, StreamResponse& response) const;

    // Decode thread (the HLS reader's requests). The options every request of an HLS stream
    // carries.
    void addHlsRequestOptions(AVDictionary** options) const;

private:
    void setTlsVerification(AVDictionary** options) const;

    StreamHost& host_;
    const Setup setup_;
};

} // namespace audio::detail
