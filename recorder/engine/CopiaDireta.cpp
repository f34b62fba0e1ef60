/*
 * Decides whether a station's stream can be written to file as received instead of being
 * re-encoded. It matches the station's configured format, bit rate and sample rate against what
 * the stream reports. Either way, the decision carries a description used in the log.
 */
#include "engine/CopiaDireta.h"

namespace engine {

// Maps a station format to the codec name the stream must report. Any other format gives an empty
// string, which means it is always encoded.
QString CodecCopiado(const QString& formato) {
    if (formato == QLatin1String("MP3"))
        return QStringLiteral("mp3");
    if (formato == QLatin1String("OGG"))
        return QStringLiteral("vorbis");
    if (formato == QLatin1String("OPUS"))
        return QStringLiteral("opus");
    if (formato == QLatin1String("AAC"))
        return QStringLiteral("aac");
    return {};
}

DecisaoCopia DecideCopia(const QString& formato, const QString& bitrate, const QString& samplerate,
                         const std::optional<audio::StreamFormat>& stream) {
    const QString codec = CodecCopiado(formato);
    if (codec.isEmpty())
        return {false, QStringLiteral("format ") + formato + QStringLiteral(" is always encoded")};
    if (!stream)
        return {false, QStringLiteral("stream not known")};
    const QString e = QString::fromStdString(stream->codec) + QStringLiteral(", ") +
                      QString::number(stream->sampleRate) + QStringLiteral(" Hz, ") +
                      (stream->bitrate > 0 ? QString::number(stream->bitrate) + QStringLiteral(" kbit/s")
                                           : QStringLiteral("variable or unknown bit rate"));
    bool okBr = false;
    bool okSr = false;
    const int br = bitrate.trimmed().toInt(&okBr);
    const int sr = samplerate.trimmed().toInt(&okSr);
    // All of these must hold: equal codec names, both texts parse as integers, exact equality of
    // bit rate and sample rate, and a positive bit rate. So a stream reporting bit rate 0 never
    // qualifies. Example: an MP3 station at "128"/"44100" with an mp3 stream at 44100 Hz and 128
    // kbit/s is copied.
    const bool igual = QString::fromStdString(stream->codec) == codec && okBr && okSr &&
                       stream->bitrate == br && stream->sampleRate == sr && br > 0;
    if (igual)
        return {true, e};
    return {false, QStringLiteral("stream ") + e + QStringLiteral("; station ") + formato +
                       QStringLiteral(", ") + samplerate.trimmed() + QStringLiteral(" Hz, ") +
                       bitrate.trimmed() + QStringLiteral(" kbit/s")};
}

} // namespace engine
