#pragma once

// One station being recorded: its channel, the file being written and where the finished file
// goes. Held by value; an entry of the recording list is changed by replacing it whole.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace engine {

struct TRadio {
    QString Nome;
    QByteArray URL; // as passed to the sound layer
    QString Bitrate;
    QString Samplerate;
    QString Formato;
    QString Arquivo;     // provisional full path; empty for a station that never connected
    QString TempoInicio; // DDMMYYHHMM of that file; empty for a station that never connected
    QString Local;
    QString Backup;
    std::uint32_t HandleID = 0; // the channel; kept when the station drops
    bool Conectado = false;

    bool operator==(const TRadio&) const = default;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::TRadio)
