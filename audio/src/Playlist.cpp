#include "Playlist.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace audio::detail {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

bool isPlaylistType(const std::string& mime) {
    static const char* const types[] = {"audio/x-scpls",         "audio/scpls",
                                        "audio/x-mpegurl",       "audio/mpegurl",
                                        "application/x-mpegurl", "application/vnd.apple.mpegurl",
                                        "application/pls+xml"};
    return std::any_of(std::begin(types), std::end(types),
                       [&](const char* t) { return mime.rfind(t, 0) == 0; });
}

bool isAmbiguousType(const std::string& mime) {
    return mime.empty() || mime.rfind("text/plain", 0) == 0 || mime.rfind("application/octet-stream", 0) == 0;
}

bool isNetworkAddress(const std::string& text) {
    const std::string scheme = lower(text.substr(0, 8));
    return scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0;
}

bool looksLikePlaylist(const std::string& start) {
    const std::string head = lower(trim(start.substr(0, 64)));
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
        const std::string low = lower(line);
        if (low.rfind("#ext-x-", 0) == 0) {
            hls = true;
        }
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

} // namespace audio::detail
