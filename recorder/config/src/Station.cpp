#include "config/Station.h"

namespace config {

Station Station::cortada() const {
    return Station{Descricao.left(LarguraDescricao), Caminho.left(LarguraCaminho),
                   Local.left(LarguraLocal),         Backup.left(LarguraBackup),
                   Bitrate.left(LarguraBitrate),     Samplerate.left(LarguraSamplerate),
                   Formato.left(LarguraFormato)};
}

} // namespace config
