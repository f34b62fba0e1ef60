#pragma once

#include <QString>

namespace config {

// One station of the station lists: seven text fields. The widths limit what the station editor
// lets the operator type; a value the file holds is kept whole, however long (a stream address
// may carry a long token in its query).
struct Station {
    static constexpr int LarguraDescricao = 100;
    static constexpr int LarguraCaminho = 500;
    static constexpr int LarguraLocal = 500;
    static constexpr int LarguraBackup = 500;
    static constexpr int LarguraBitrate = 10;
    static constexpr int LarguraSamplerate = 10;
    static constexpr int LarguraFormato = 10;

    QString Descricao;  // "sDescricao": shown to the operator
    QString Caminho;    // "sUrl": stream address
    QString Local;      // "sLocal": recording folder
    QString Backup;     // "sBackup": backup folder, empty for none
    QString Bitrate;    // "sBitrate": kbit/s as decimal text
    QString Samplerate; // "sSamplerate": Hz as decimal text
    QString Formato;    // "sFormato": "MP3", "AAC", "OGG" or "OPUS"

    bool operator==(const Station&) const = default;
};

} // namespace config
