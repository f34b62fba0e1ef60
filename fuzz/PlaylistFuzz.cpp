// The playlist reading of the sound layer: what a server answers to a station's address.
// Input: the address on the first line, the response's type on the second, the response's
// first bytes after that. It goes the way a channel takes it: playlist or stream, the first
// entry, that entry's address; and the body is examined as an HLS playlist as HlsResources
// does before FFmpeg's HLS reader (which is not ours, and not fuzzed here) reads it.
//
// Properties: the first entry is one trimmed line of the body; an entry with a scheme is
// opened as it is, and a relative one stays on the playlist's own server; an https station
// leads only to https; whether the start looks like a playlist depends on its first 64 bytes
// only; a downgrade found in an HLS playlist is a real one, and more lines never lower what
// the examination finds.

#include "FuzzCheck.h"

#include "Playlist.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

// The next line of the input (without its LF); the rest stays in input.
std::string takeLine(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string line(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return line;
}

bool isBlankOrBreak(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An HLS playlist as HlsResources examines it before FFmpeg's reader sees it.
void checkHlsPlaylist(const std::string& address, const std::string& body) {
    using namespace audio::detail;
    const HlsPlaylistFacts facts = examineHlsPlaylist(address, body);
    if (!facts.downgrade.empty()) {
        FUZZ_CHECK(!keepsHttps(address, facts.downgrade));
        FUZZ_CHECK(body.find(facts.downgrade) != std::string::npos);
    }
    FUZZ_CHECK(facts.expandedBytes >= facts.segments + facts.streams);

    // Lines added to a playlist never make it ask less of the reader, nor hide a downgrade.
    const std::size_t lastBreak = body.find_last_of("\r\n");
    if (lastBreak != std::string::npos) {
        const HlsPlaylistFacts head = examineHlsPlaylist(address, body.substr(0, lastBreak));
        FUZZ_CHECK(facts.segments >= head.segments && facts.streams >= head.streams &&
                   facts.expandedBytes >= head.expandedBytes);
        FUZZ_CHECK(head.downgrade.empty() || facts.downgrade == head.downgrade);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace audio::detail;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string address = takeLine(input);
    const std::string mime = takeLine(input);
    const std::string body(input);

    checkHlsPlaylist(address, body);

    const bool network = isNetworkAddress(address);
    FUZZ_CHECK(looksLikePlaylist(body) == looksLikePlaylist(body.substr(0, 64)));

    const bool playlist = isPlaylistType(mime) || (isAmbiguousType(mime) && looksLikePlaylist(body));
    if (!playlist) {
        return 0;
    }
    bool hls = true;
    const std::string entry = firstEntry(body, hls);
    if (!entry.empty()) {
        FUZZ_CHECK(body.find(entry) != std::string::npos);
        FUZZ_CHECK(entry.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(!isBlankOrBreak(entry.front()) && !isBlankOrBreak(entry.back()));
    }
    bool hlsAgain = false;
    FUZZ_CHECK(firstEntry(body, hlsAgain) == entry && hlsAgain == hls);
    if (hls || entry.empty()) {
        return 0; // the channel refuses it (an HLS playlist is opened as HLS by its own path)
    }

    const std::string next = resolveAddress(address, entry);
    FUZZ_CHECK(endsWith(next, entry));
    if (entry.find("://") != std::string::npos) {
        FUZZ_CHECK(next == entry);
    } else if (network) {
        // Same scheme and server as the playlist: the part of its address up to the path.
        const std::size_t hostStart = address.find("://") + 3;
        const std::string origin = address.substr(0, address.find('/', hostStart));
        FUZZ_CHECK(startsWith(next, origin));
    }
    // What the channel opens next from an https station is https itself.
    if (isNetworkAddress(next) && keepsHttps(address, next) && lower(address.substr(0, 8)) == "https://") {
        FUZZ_CHECK(lower(next.substr(0, 8)) == "https://");
    }
    return 0;
}
