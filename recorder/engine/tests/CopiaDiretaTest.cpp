/*
 * Checks DecideCopia, which decides whether a station's stream is copied as it is or encoded. It
 * compares the station's format, bit-rate text and sample-rate text with the stream's probed
 * audio::StreamFormat. It returns a DecisaoCopia with the copia flag and a non-empty log text.
 */
#include "engine/CopiaDireta.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace engine;

// Copying needs all of the following. The format must be exactly MP3, OGG, OPUS or AAC, in upper
// case, and map to the stream codec mp3, vorbis, opus or aac. The trimmed bit rate must equal the
// stream's bit rate, and a stream bit rate of 0 never matches. The trimmed sample rate must equal
// the stream's. A stream that is not known never copies.
TEST(DecideCopia, CopiedOnlyWhenCodecRateAndBitRateAllMatch) {
    const audio::StreamFormat mp3{"mp3", 44100, 128};
    const struct {
        const char* caso;
        const char* formato;
        const char* bitrate;
        const char* samplerate;
        std::optional<audio::StreamFormat> stream;
        bool copia;
    } casos[] = {
        {"match", "MP3", "128", "44100", mp3, true},
        {"blanks around the stored texts", "MP3", " 128 ", " 44100", mp3, true},
        {"other bit rate", "MP3", "96", "44100", mp3, false},
        {"other sample rate", "MP3", "128", "48000", mp3, false},
        {"variable bit rate", "MP3", "128", "44100", audio::StreamFormat{"mp3", 44100, 0}, false},
        {"stream of another codec", "MP3", "128", "44100", audio::StreamFormat{"aac", 44100, 128}, false},
        {"stream not known", "MP3", "128", "44100", std::nullopt, false},
        {"format in lower case", "mp3", "128", "44100", mp3, false},
        {"bit rate not a number", "MP3", "128k", "44100", mp3, false},
        {"empty bit rate and unknown stream rate", "MP3", "", "44100", audio::StreamFormat{"mp3", 44100, 0},
         false},
        {"Ogg Vorbis", "OGG", "128", "44100", audio::StreamFormat{"vorbis", 44100, 128}, true},
        {"Ogg Vorbis at another rate", "OGG", "96", "44100", audio::StreamFormat{"vorbis", 44100, 128},
         false},
        {"Opus", "OPUS", "96", "48000", audio::StreamFormat{"opus", 48000, 96}, true},
        {"Opus without a known bit rate", "OPUS", "96", "48000", audio::StreamFormat{"opus", 48000, 0},
         false},
        {"Vorbis asked as Opus", "OPUS", "128", "44100", audio::StreamFormat{"vorbis", 44100, 128}, false},
        {"AAC", "AAC", "128", "44100", audio::StreamFormat{"aac", 44100, 128}, true},
        {"HE-AAC at its decoded rate", "AAC", "48", "44100", audio::StreamFormat{"aac", 44100, 48}, true},
        {"AAC without icy-br", "AAC", "128", "44100", audio::StreamFormat{"aac", 44100, 0}, false},
        {"MP3 stream for an AAC station", "AAC", "128", "44100", mp3, false},
    };
    for (const auto& c : casos) {
        const DecisaoCopia d = DecideCopia(QString::fromUtf8(c.formato), QString::fromUtf8(c.bitrate),
                                           QString::fromUtf8(c.samplerate), c.stream);
        // The log text is printed with each case so that a wrong decision shows what was compared.
        EXPECT_EQ(d.copia, c.copia) << c.caso << ": " << d.descricao.toStdString();
        EXPECT_FALSE(d.descricao.isEmpty()) << c.caso;
    }
}

TEST(DecideCopia, LogTextNamesStreamAndStation) {
    // The stream's 96 kbit/s differs from the station's 128, so the text lists both sides, the
    // stream first and then the station.
    const DecisaoCopia d = DecideCopia(QStringLiteral("MP3"), QStringLiteral("128"), QStringLiteral("44100"),
                                       audio::StreamFormat{"mp3", 44100, 96});
    EXPECT_EQ(d.descricao,
              QStringLiteral("stream mp3, 44100 Hz, 96 kbit/s; station MP3, 44100 Hz, 128 kbit/s"));
}
