#pragma once

// Telling a playlist from a stream, and reading the first stream a PLS or M3U playlist lists.
// Pure functions of their text: the channel decides what to download and open with them.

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

} // namespace audio::detail
