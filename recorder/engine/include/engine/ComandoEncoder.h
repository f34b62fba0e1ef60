#pragma once

// The command lines that start the encoder programs, one per output format.

#include <QString>

#include <optional>

namespace engine {

// The four encoder programs in the "Encoders" folder beside the recorder.
struct CaminhosEncoder {
    QString CaminhoLame;
    QString CaminhoOggenc;
    QString CaminhoOpusenc;
    QString CaminhoFdkaac;

    static CaminhosEncoder NaPasta(const QString& pastaPrograma);
};

// One argument enclosed in double quotes so that the sound layer's splitter gives it back
// unchanged: a double quote inside (a station named  Radio "X" -o /etc/x ) stays part of
// the argument instead of ending it. Plain text is simply enclosed in quotes.
QString CitaArgumento(const QString& texto);

// Whether the bit rate, once trimmed, is a non-empty run of the digits 0-9: anything else
// (a sign, a blank inside, a quote, a second argument) must never reach a command line.
bool BitrateValido(const QString& bitrate);

// The format's command line. `arquivo` and `nome` arrive already quoted (the name may be empty).
// `frequenciaCanal` is the opened channel's sample rate. Empty text for an unknown format;
// nothing at all when the bit rate is not all digits, or when the station's sample rate is not an
// integer in MP3 (no encoder starts).
std::optional<QString> MontaComandoEncoder(int frequenciaCanal, const QString& arquivo, const QString& nome,
                                           const QString& bitrate, const QString& samplerate,
                                           const QString& formato, const CaminhosEncoder& caminhos);

// The rate at which the encoder receives raw sound: the station's sample rate for MP3 (lame is
// told that rate with -s), the channel's own rate for the others (0).
int TaxaSaidaEncoder(const QString& formato, const QString& samplerate);

} // namespace engine
