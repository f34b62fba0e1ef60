/*
 * Follows a station's address for at most kMaxAddresses hops. Each address is checked and opened
 * through StreamConnection, and its response is kept when it carries a stream. A playlist's first
 * entry, resolved against the playlist's address, becomes the next address. The bytes read to tell
 * a playlist from a stream go back to the caller, so no part of the stream is lost.
 */
#include "StreamAddress.h"

#include "Playlist.h"
#include "StreamHost.h"
#include "audio/Errors.h"

namespace audio::detail {

StreamAddress::StreamAddress(StreamHost& host, const StreamConnection& connection, bool playlistProcessing)
    : host_(host), connection_(connection), playlistProcessing_(playlistProcessing) {}

int StreamAddress::open(const std::string& station, const ResponseSeen& onResponse, StreamResponse& stream,
                        std::string& firstBytes) const {
    std::string url = station;
    for (int hop = 0; hop < kMaxAddresses; ++hop) {
        // Only network streams: an address (or a playlist entry) must not make us read a
        // local file or start another protocol.
        if (!isNetworkAddress(url)) {
            host_.log("Stream " + url + ": only http and https addresses are opened");
            return ErrorFileOpen;
        }
        // The check is made against the original station at every hop, so an https station's
        // playlist entries must stay https too.
        if (!keepsHttps(station, url)) {
            host_.log("Stream " + station + ": https station leads to plain http: " + url);
            return ErrorFileOpen;
        }
        if (const int error = connection_.open(url, stream); error != Ok) {
            return error;
        }
        if (onResponse) {
            onResponse(stream);
        }
        const std::string& mime = stream.mime;
        // rfind at 0 is a prefix test, so a type with parameters such as a charset matches too.
        if (mime.rfind("text/html", 0) == 0) {
            host_.log("Stream " + url + " is a web page, not a stream");
            return ErrorFileForm;
        }
        // With playlist processing off, or a type that is neither, nothing is read from the
        // response.
        if (!playlistProcessing_ || !(isPlaylistType(mime) || isAmbiguousType(mime))) {
            return Ok;
        }
        // Read enough to tell a playlist from a stream; a playlist is read whole.
        char block[4096];
        firstBytes.clear();
        bool playlist = isPlaylistType(mime);
        while (firstBytes.size() < (playlist ? kPlaylistBytes : kStreamStartBytes)) {
            const int n =
                avio_read_partial(stream.io.get(), reinterpret_cast<unsigned char*>(block), sizeof block);
            // At the end of the body, or on a read error, the loop stops and what arrived is
            // judged as it is.
            if (n <= 0) {
                break;
            }
            firstBytes.append(block, static_cast<std::size_t>(n));
            // After 16 bytes, the guess is made once. No playlist stops the reading. A playlist
            // raises the limit to kPlaylistBytes.
            if (!playlist && firstBytes.size() >= 16) {
                playlist = looksLikePlaylist(firstBytes);
                if (!playlist) {
                    break;
                }
            }
        }
        if (!playlist) {
            return Ok;
        }
        bool hls = false;
        const std::string entry = firstEntry(firstBytes, hls);
        if (hls || entry.empty()) {
            host_.log("Playlist " + url + (hls ? " is an HLS playlist" : " lists no stream"));
            return ErrorFileForm;
        }
        // The playlist's connection is closed before the next address is opened.
        stream.io.reset();
        firstBytes.clear();
        url = resolveAddress(url, entry);
    }
    // Reached only when every hop led to another playlist.
    host_.log("Playlists nested too deep at " + url);
    return ErrorFileForm;
}

} // namespace audio::detail
