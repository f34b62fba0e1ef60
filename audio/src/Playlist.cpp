/*
 * Text helpers for station addresses and playlists. MIME checks and a look at a body's start
 * decide whether a response is a playlist. firstEntry picks the stream address from a PLS or M3U
 * body, and resolveAddress makes it absolute against the playlist's address. examineHlsPlaylist
 * records the first address that leaves https and estimates how many bytes FFmpeg's HLS reader
 * would keep for the playlist's segments and streams.
 */
#include "Playlist.h"

#include "AsciiText.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>
#include <vector>

namespace audio::detail {

namespace {

// Strips spaces, tabs and line ends from both ends; all-blank text gives the empty string.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The attributes of an HLS tag (the text after its colon): NAME=value or NAME="value", comma
// separated, as FFmpeg's HLS reader splits them.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> result;
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && (list[at] == ',' || std::isspace(static_cast<unsigned char>(list[at])))) {
            ++at;
        }
        // Text with no further '=' ends the parse, and a name keeps anything between the
        // separators and its '='.
        const std::size_t equals = list.find('=', at);
        if (equals == std::string::npos) {
            break;
        }
        std::string name = list.substr(at, equals - at);
        std::size_t end = 0;
        std::string value;
        // A quoted value runs to the next quote, or to the end if unclosed. URI="a,b",METHOD=NONE
        // gives URI a,b and METHOD NONE.
        if (equals + 1 < list.size() && list[equals + 1] == '"') {
            end = list.find('"', equals + 2);
            end = end == std::string::npos ? list.size() : end;
            value = list.substr(equals + 2, end - equals - 2);
            end = std::min(list.size(), end + 1);
        } else {
            // An unquoted value ends at the next comma or at the end.
            end = std::min(list.find(',', equals + 1), list.size());
            value = list.substr(equals + 1, end - equals - 1);
        }
        result.emplace_back(std::move(name), std::move(value));
        at = end;
    }
    return result;
}

// FFmpeg's HLS reader reads lines into a buffer of 4096 bytes and drops what does not fit;
// what it keeps per segment besides its addresses (its record, the pointers to it) and per
// variant or rendition playlist (its record holds two 4 KiB address buffers).
constexpr std::size_t kMaxLine = 4095;
constexpr std::size_t kPerSegment = 128;
constexpr std::size_t kPerStream = 16 * 1024;

} // namespace

std::string schemeOf(const std::string& address) {
    if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) {
        return {};
    }
    for (std::size_t i = 1; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c == ':') {
            return lowerAscii(address.substr(0, i));
        }
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

bool isPlaylistType(const std::string& mime) {
    static const char* const types[] = {"audio/x-scpls",         "audio/scpls",
                                        "audio/x-mpegurl",       "audio/mpegurl",
                                        "application/x-mpegurl", "application/vnd.apple.mpegurl",
                                        "application/pls+xml"};
    // A prefix match, so parameters after the type such as a charset still count.
    return std::any_of(std::begin(types), std::end(types),
                       [&](const char* t) { return mime.rfind(t, 0) == 0; });
}

bool isAmbiguousType(const std::string& mime) {
    return mime.empty() || mime.rfind("text/plain", 0) == 0 || mime.rfind("application/octet-stream", 0) == 0;
}

bool isNetworkAddress(const std::string& text) {
    const std::string scheme = lowerAscii(text.substr(0, 8));
    return scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0;
}

bool looksLikePlaylist(const std::string& start) {
    // Only the first 64 characters are looked at, trimmed and lowercased; a body that starts with
    // a bare http or https address counts too.
    const std::string head = lowerAscii(trim(start.substr(0, 64)));
    return head.rfind("[playlist]", 0) == 0 || head.rfind("#extm3u", 0) == 0 || isNetworkAddress(head);
}

std::string firstEntry(const std::string& body, bool& hls) {
    hls = false;
    std::string first;
    std::string firstFile;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string line = trim(body.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::string low = lowerAscii(line);
        // Any #EXT-X- tag marks the body as HLS, and the scan still goes on to the end.
        if (low.rfind("#ext-x-", 0) == 0) {
            hls = true;
        }
        // A PLS FileN= entry wins over a plain line whatever their order. Otherwise the first line
        // that is not a comment, a section or a key=value is used.
        if (low.rfind("file", 0) == 0 && line.find('=') != std::string::npos && firstFile.empty()) {
            firstFile = trim(line.substr(line.find('=') + 1));
        } else if (line[0] != '#' && line[0] != '[' && line.find('=') == std::string::npos && first.empty()) {
            first = line;
        }
    }
    return firstFile.empty() ? first : firstFile;
}

std::string resolveAddress(const std::string& base, const std::string& entry) {
    if (entry.find("://") != std::string::npos) {
        return entry;
    }
    const auto hostStart = base.find("://");
    if (hostStart == std::string::npos) {
        return entry;
    }
    const auto pathStart = base.find('/', hostStart + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!entry.empty() && entry[0] == '/') {
        return origin + entry;
    }
    const std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    return origin + path.substr(0, path.rfind('/') + 1) + entry;
}

// Only an https origin restricts anything, and an address without a scheme passes since it
// resolves against the origin.
bool keepsHttps(const std::string& origin, const std::string& address) {
    if (schemeOf(origin) != "https") {
        return true;
    }
    const std::string scheme = schemeOf(trim(address));
    return scheme.empty() || scheme == "https";
}

HlsPlaylistFacts examineHlsPlaylist(const std::string& address, const std::string& body) {
    HlsPlaylistFacts facts;
    // Only the first address that leaves https is kept.
    const auto note = [&](const std::string& uri) {
        if (facts.downgrade.empty() && !keepsHttps(address, uri)) {
            facts.downgrade = trim(uri);
        }
    };
    // What the reader keeps of an address: resolved against the playlist, cut to its buffer.
    const auto kept = [&](const std::string& uri) {
        // Each address costs its resolved length, capped at the reader's line limit, plus one for
        // its terminator, so a 5000-character address counts 4096.
        return std::min(resolveAddress(address, trim(uri)).size(), kMaxLine) + 1;
    };
    bool segmentNext = false;
    bool variantNext = false;
    std::size_t keyBytes = 0; // the key address copied into every segment it applies to
    std::size_t pos = 0;
    while (pos < body.size()) {
        // CR, LF and NUL each end a line for the reader.
        std::size_t end = body.find_first_of(std::string("\r\n\0", 3), pos);
        if (end == std::string::npos) {
            end = body.size();
        }
        // Lines are cut at kMaxLine as the reader's buffer cuts them, before the trailing
        // whitespace goes.
        std::string line = body.substr(pos, std::min(end - pos, kMaxLine));
        pos = end + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // A line that is not a tag is the address of a preceding STREAM-INF or EXTINF. Each costs
        // a fixed record plus its address, and a segment also costs the current key address.
        if (line[0] != '#') {
            note(line);
            if (variantNext) {
                ++facts.streams;
                facts.expandedBytes += kPerStream + kept(line);
                variantNext = false;
            }
            if (segmentNext) {
                ++facts.segments;
                facts.expandedBytes += kPerSegment + kept(line) + keyBytes;
                segmentNext = false;
            }
            continue;
        }
        std::string uri;
        std::string method;
        // Attributes are read only from #EXT tags that have a colon.
        if (const auto colon = line.find(':'); line.rfind("#EXT", 0) == 0 && colon != std::string::npos) {
            for (const auto& [name, value] : attributes(line.substr(colon + 1))) {
                if (name == "URI") {
                    uri = value;
                    note(value);
                } else if (name == "METHOD") {
                    method = value;
                }
            }
        }
        if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
            variantNext = true;
        } else if (line.rfind("#EXT-X-KEY:", 0) == 0) {
            // A key applies to the segments after it until the next KEY tag, and any method other
            // than these two clears it.
            keyBytes = method == "AES-128" || method == "SAMPLE-AES" ? kept(uri) : 0;
        } else if (line.rfind("#EXT-X-MEDIA:", 0) == 0 && !uri.empty()) {
            ++facts.streams;
            facts.expandedBytes += kPerStream + kept(uri);
        } else if (line.rfind("#EXT-X-MAP:", 0) == 0) {
            // An initialization section counts like a segment, with the key that applies to it.
            facts.expandedBytes += kPerSegment + kept(uri) + keyBytes;
        } else if (line.rfind("#EXTINF:", 0) == 0) {
            segmentNext = true;
        }
    }
    return facts;
}

} // namespace audio::detail
