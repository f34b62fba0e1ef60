#pragma once

// Telling a playlist from a stream, reading the first stream a PLS or M3U playlist lists, and
// what an HLS playlist asks of its reader. Pure functions of their text: the channel decides
// what to download and open with them.

#include <cstddef>
#include <string>

namespace audio::detail {

// A response type under which servers send playlists (PLS, M3U, HLS).
bool isPlaylistType(const std::string& mime);

// A response type under which servers send streams as well as playlists: the first bytes
// have to tell (looksLikePlaylist).
bool isAmbiguousType(const std::string& mime);

// An address of a network stream (http or https, any letter case): nothing else (a local
// file, another protocol) is opened.
bool isNetworkAddress(const std::string& text);

// The first bytes of a response begin as a PLS or M3U playlist, or as a bare stream address.
bool looksLikePlaylist(const std::string& start);

// The first stream a PLS or M3U playlist lists; "" when none. `hls` tells an HLS playlist.
std::string firstEntry(const std::string& body, bool& hls);

// A playlist entry as an address: absolute entries as they are, others relative to the
// playlist's own address `base` (a leading "/" from its host).
std::string resolveAddress(const std::string& base, const std::string& entry);

// Whether `address`, named by a playlist or a redirect under `origin`, keeps https where the
// origin has it: an absolute address must then be https itself, a relative one inherits it.
bool keepsHttps(const std::string& origin, const std::string& address);

// The scheme of an absolute address ("https" of "HTTPS://x"), "" for a relative one.
std::string schemeOf(const std::string& address);

// What an HLS playlist read whole from `address` would make FFmpeg's HLS reader do.
struct HlsPlaylistFacts {
    std::string downgrade;         // the first address that leaves https under an https playlist
    std::size_t streams = 0;       // variant and rendition playlists it lists
    std::size_t segments = 0;      // media segments it lists
    std::size_t expandedBytes = 0; // an estimate of the memory the reader keeps of it
};
HlsPlaylistFacts examineHlsPlaylist(const std::string& address, const std::string& body);

} // namespace audio::detail
