// Text that servers send, as the layer judges it: which addresses keep an https station on
// https, what an HLS playlist would make its reader hold, and log lines made safe.

#include "LogText.h"
#include "Playlist.h"

#include <gtest/gtest.h>

#include <string>

namespace audio::detail {
namespace {

using namespace std::string_literals;

// As the cases show, under an https origin (scheme in any case) only https and relative addresses
// are kept. Every other scheme is refused, including http after spaces, http without slashes, a
// compound scheme, file and data. Under an http origin, both http and https are kept.
TEST(KeepsHttps, OnlyHttpsUnderAnHttpsOrigin) {
    const struct {
        const char* origin;
        const char* address;
        bool kept;
    } cases[] = {
        {"https://radio.example/live", "https://cdn.example/a.mp3", true},
        {"https://radio.example/live", "HTTPS://cdn.example/a.mp3", true},
        {"https://radio.example/live", "segment1.ts", true},
        {"https://radio.example/live", "/other/segment1.ts", true},
        {"https://radio.example/live", "//cdn.example/segment1.ts", true},
        {"https://radio.example/live", "http://cdn.example/a.mp3", false},
        {"https://radio.example/live", "HTTP://cdn.example/a.mp3", false},
        {"https://radio.example/live", "  http://cdn.example/a.mp3", false},
        {"https://radio.example/live", "http:a.mp3", false},
        {"https://radio.example/live", "crypto+http://cdn.example/s.ts", false},
        {"https://radio.example/live", "file:///etc/passwd", false},
        {"https://radio.example/live", "data:text/plain,x", false},
        {"HTTPS://radio.example/live", "http://cdn.example/a.mp3", false},
        {"http://radio.example/live", "http://cdn.example/a.mp3", true},
        {"http://radio.example/live", "https://cdn.example/a.mp3", true},
    };
    for (const auto& c : cases) {
        // The message names the pair that failed.
        EXPECT_EQ(keepsHttps(c.origin, c.address), c.kept) << c.origin << " -> " << c.address;
    }
}

// downgrade holds the http address found, or is empty when there is none. It is looked for in
// segment and variant lines and in the URI attributes of key, media and map tags.
TEST(ExamineHlsPlaylist, FindsDowngradesWhereverTheReaderLooks) {
    const std::string origin = "https://radio.example/hls/live.m3u8";
    const struct {
        const char* name;
        std::string body;
        std::string downgrade;
    } cases[] = {
        {"relative segments", "#EXTM3U\n#EXTINF:2,\nseg1.ts\n#EXTINF:2,\n/x/seg2.ts\n", ""},
        {"an http segment", "#EXTM3U\n#EXTINF:2,\nseg1.ts\n#EXTINF:2,\nhttp://evil.example/seg2.ts\n",
         "http://evil.example/seg2.ts"},
        {"an http key",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://evil.example/k\",IV=0x1\n#EXTINF:2,\ns.ts\n",
         "http://evil.example/k"},
        {"an http rendition",
         "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"http://evil.example/a.m3u8\"\n",
         "http://evil.example/a.m3u8"},
        {"an http variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nhttp://evil.example/v.m3u8\n",
         "http://evil.example/v.m3u8"},
        {"an http initialisation section", "#EXTM3U\n#EXT-X-MAP:URI=\"http://evil.example/init.mp4\"\n",
         "http://evil.example/init.mp4"},
        {"CR line ends", "#EXTM3U\r#EXTINF:2,\rhttp://evil.example/s.ts\r", "http://evil.example/s.ts"},
        {"a NUL ends the line", "#EXTM3U\n#EXTINF:2,\ns.ts\0http://evil.example/t.ts\n"s,
         "http://evil.example/t.ts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(examineHlsPlaylist(origin, c.body).downgrade, c.downgrade) << c.name;
    }
    // The same http segment is no downgrade when the origin itself is http.
    EXPECT_EQ(examineHlsPlaylist("http://radio.example/live.m3u8", cases[1].body).downgrade, "");
}

TEST(ExamineHlsPlaylist, CountsStreamsAndWhatTheReaderKeeps) {
    const std::string origin = "http://radio.example/hls/live.m3u8";
    std::string master = "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"a.m3u8\"\n";
    for (int i = 0; i < 5; ++i) {
        master += "#EXT-X-STREAM-INF:BANDWIDTH=1\nv" + std::to_string(i) + ".m3u8\n";
    }
    const auto facts = examineHlsPlaylist(origin, master);
    // One rendition plus five variants make 6 streams. A master playlist has no segments.
    EXPECT_EQ(facts.streams, 6u);
    EXPECT_EQ(facts.segments, 0u);

    // The same 10 000 segments with and without a 3.9 KB key address: the reader copies the key
    // into every segment it applies to, so the second holds some 40 MB.
    std::string plain = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    // A key URI of about 3.9 KB copied into each of 10000 segments comes to roughly 39 MB. That is
    // above the 35 MiB bound, while the plain list stays under 2 MiB.
    std::string keyed = plain + "#EXT-X-KEY:METHOD=AES-128,URI=\"k/" + std::string(3900, 'k') + "\"\n";
    for (int i = 0; i < 10000; ++i) {
        plain += "#EXTINF:1,\ns\n";
        keyed += "#EXTINF:1,\ns\n";
    }
    const auto small = examineHlsPlaylist(origin, plain);
    const auto swollen = examineHlsPlaylist(origin, keyed);
    EXPECT_EQ(small.segments, 10000u);
    EXPECT_EQ(swollen.segments, 10000u);
    EXPECT_LT(small.expandedBytes, 2u << 20);
    EXPECT_GT(swollen.expandedBytes, 35u << 20);
    // A key with METHOD=NONE is not copied.
    const std::string none = "#EXTM3U\n#EXT-X-KEY:METHOD=NONE,URI=\"k/" + std::string(3900, 'k') + "\"\n" +
                             plain.substr(std::string("#EXTM3U\n").size());
    EXPECT_LT(examineHlsPlaylist(origin, none).expandedBytes, 2u << 20);
    // A line longer than the reader's buffer counts as cut to it.
    const std::string longLine = "#EXTM3U\n#EXTINF:1,\n" + std::string(100000, 's') + "\n";
    // A 100000-character segment line must count for less than 8 KiB in all.
    EXPECT_LT(examineHlsPlaylist(origin, longLine).expandedBytes, 8u * 1024);
}

TEST(EscapeControls, WritesOutControlsSeparatorsAndBrokenUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Rádio São João 100% \\ \"x\" \xe2\x82\xac", "Rádio São João 100% \\ \"x\" \xe2\x82\xac"},
        {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"nul\0del\x7f"s, "nul\\x00del\\x7f"},
        {"\xc2\x85\xc2\x9b\xc2\x80\xc2\x9f", "\\u0085\\u009b\\u0080\\u009f"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"\xc2\xa0\xe2\x80\xa7\xe2\x80\xaa", "\xc2\xa0\xe2\x80\xa7\xe2\x80\xaa"},
        {"lone \x85 and \x9b[31m", "lone \\x85 and \\x9b[31m"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},
        {"overlong \xc0\x8a \xe0\x80\x8a", "overlong \\xc0\\x8a \\xe0\\x80\\x8a"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"\xf0\x9f\x8e\xb5 ok", "\xf0\x9f\x8e\xb5 ok"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The message shows the input that failed.
        EXPECT_EQ(escapeControls(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace audio::detail
