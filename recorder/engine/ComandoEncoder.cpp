/*
 * Builds the command lines that run an external encoder for a station and checks the station's bit
 * rate and sample rate texts those commands depend on. Each command reads raw audio from standard
 * input ("-") and writes the recording file. CaminhosEncoder locates the four encoder executables
 * under the program folder, and MontaComandoEncoder picks one of them by format. For MP3,
 * TaxaSaidaEncoder gives the output rate passed alongside the command.
 */
#include "engine/ComandoEncoder.h"

#include "audio/CommandLine.h"

namespace engine {

// Each executable is looked up in the Encoders subfolder, with no extension added: "C:/app" gives
// "C:/app/Encoders/lame".
CaminhosEncoder CaminhosEncoder::NaPasta(const QString& pastaPrograma) {
    const QString e = pastaPrograma + QStringLiteral("/Encoders/");
    return {e + QStringLiteral("lame"), e + QStringLiteral("oggenc2"), e + QStringLiteral("opusenc"),
            e + QStringLiteral("fdkaac")};
}

QString CitaArgumento(const QString& texto) {
    return QString::fromStdString(audio::quoteArgument(texto.toStdString()));
}

// Accepts only a non-empty run of ASCII digits after trimming: " 128 " passes, while "128k", "-1"
// and "" fail.
bool BitrateValido(const QString& bitrate) {
    const QString br = bitrate.trimmed();
    if (br.isEmpty())
        return false;
    for (const QChar ch : br)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

// Arquivo and nome are inserted verbatim and only the executable path is wrapped in quotes here,
// so the caller quotes the other two (CitaArgumento). Returns nullopt for an invalid bit rate, or
// for MP3 with a sample rate that is not an integer. An unknown format gives an empty string.
std::optional<QString> MontaComandoEncoder(int frequenciaCanal, const QString& arquivo, const QString& nome,
                                           const QString& bitrate, const QString& samplerate,
                                           const QString& formato, const CaminhosEncoder& c) {
    const QString q = QStringLiteral("\"");
    const QString freq = QString::number(frequenciaCanal);
    if (!BitrateValido(bitrate))
        return std::nullopt;
    const QString br = bitrate.trimmed();
    if (formato == QLatin1String("MP3")) {
        bool ok = false;
        const int sr = samplerate.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        return q + c.CaminhoLame + q + QStringLiteral(" --priority 0 --alt-preset standard ") +
               QStringLiteral(" -r -s ") + QString::number(sr) + QStringLiteral(" -b ") + br +
               QStringLiteral(" --cbr --tt ") + nome + QStringLiteral(" --ta ") + nome +
               QStringLiteral(" - -o ") + arquivo;
    }
    // The non-MP3 formats take the channel frequency as their raw input rate: for OGG, frequency
    // 44100 with bitrate "128" gives "-R 44100 -b 128". MP3 uses the station's sample rate text
    // for -s instead.
    if (formato == QLatin1String("OGG"))
        return q + c.CaminhoOggenc + q + QStringLiteral(" --ignorelength -r -R ") + freq +
               QStringLiteral(" -b ") + br + QStringLiteral(" -t ") + nome + QStringLiteral(" -a ") + nome +
               QStringLiteral(" - -o ") + arquivo;
    if (formato == QLatin1String("OPUS"))
        return q + c.CaminhoOpusenc + q + QStringLiteral(" --hard-cbr --bitrate ") + br +
               QStringLiteral(" --title ") + nome + QStringLiteral(" --artist ") + nome +
               QStringLiteral(" --raw --raw-rate ") + freq + QStringLiteral(" - ") + arquivo;
    if (formato == QLatin1String("AAC"))
        return q + c.CaminhoFdkaac + q + QStringLiteral(" -m 0 -b ") + br + QStringLiteral(" --title ") +
               nome + QStringLiteral(" --artist ") + nome +
               QStringLiteral(" --moov-before-mdat --ignorelength -R --raw-rate ") + freq +
               QStringLiteral(" - -o ") + arquivo;
    return QString();
}

// Non-zero only for MP3 with a positive integer sample rate: ("MP3", "48000") gives 48000, while
// ("MP3", "abc") and ("OGG", "48000") give 0.
int TaxaSaidaEncoder(const QString& formato, const QString& samplerate) {
    if (formato != QLatin1String("MP3"))
        return 0;
    bool ok = false;
    const int sr = samplerate.trimmed().toInt(&ok);
    return ok && sr > 0 ? sr : 0;
}

} // namespace engine
