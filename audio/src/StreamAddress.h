#pragma once

// From a station's address to the response that carries its stream. Every address is checked
// before it is opened (http or https only: never a local file or another protocol; https stays
// https), then opened (StreamConnection). A response that is a PLS or M3U playlist, by its type
// or by its first bytes under a type that can be either, is read whole and its first entry
// followed, at most kMaxAddresses addresses in all. A web page, an HLS playlist and a playlist
// that lists nothing are no stream. Download thread.

#include "StreamConnection.h"

#include <functional>
#include <string>

namespace audio::detail {

class StreamHost;

class StreamAddress {
public:
    static constexpr int kMaxAddresses = 5;
    // What is read of a response's start to tell a playlist from a stream, and of a playlist.
    static constexpr std::size_t kStreamStartBytes = 512;
    static constexpr std::size_t kPlaylistBytes = 64 * 1024;

    // Called with each response that opened, before its body is read.
    using ResponseSeen = std::function<void(const StreamResponse&)>;

    StreamAddress(StreamHost& host, const StreamConnection& connection, bool playlistProcessing);

    // Ok with the stream's response and the first bytes already read from it (to be delivered
    // before the rest), or an error code with its cause logged.
    int open(const std::string& station, const ResponseSeen& onResponse, StreamResponse& stream,
             std::string& firstBytes) const;

private:
    StreamHost& host_;
    const StreamConnection& connection_;
    const bool playlistProcessing_;
};

} // namespace audio::detail
