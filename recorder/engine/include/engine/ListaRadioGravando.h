#pragma once

// The recording list: one entry per station of the working station list while recording
// (entry i = station i, also for a station that could not be opened). Entries are replaced at
// their index, never moved. Every change is reported, in the order made, to one observer (the
// engine forwards them to the rows of the recording grid).
//
// Any thread may read; the engine changes it only from its worker. The mutex keeps readers
// (display refresh, callbacks) from seeing a half-made change.

#include "engine/TRadio.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

struct AlteracaoLista {
    enum Tipo { Adicionada, Alterada, Removida, Esvaziada };
    Tipo tipo = Esvaziada;
    int indice = -1;
    TRadio radio; // the new value (Adicionada, Alterada)
};

class ListaRadioGravando {
public:
    using Observador = std::function<void(const AlteracaoLista&)>;
    void setObservador(Observador o);

    void AdicionaListaRadioGravando(std::uint32_t AHandleID, const QByteArray& AURL, const QString& ANome,
                                    const QString& ABitrate, const QString& ASamplerate,
                                    const QString& AFormato, const QString& AArquivo,
                                    const QString& ADataHoraInicial, const QString& ALocal,
                                    const QString& ABackup, bool AConectado);
    // A new file on the same channel. False when AIndex is out of range.
    bool AtualizaListaRadioGravando(int AIndex, const QString& AArquivo, const QString& ADataHoraInicial);
    // A station that was offline has a new channel and file.
    bool AtualizaListaRadioGravandoBufferizandoParaConectada(int AIndex, std::uint32_t AHandleID,
                                                             const QString& AArquivo,
                                                             const QString& ADataHoraInicial);
    // The station dropped: everything kept but Conectado.
    bool MarcaDesconectado(int AIndex);
    bool RemListaRadioGravando(int AIndex);
    // Index of the first entry with that handle, or -1.
    int RetornaIndiceDoStreamingDesconectado(std::uint32_t AHandleID) const;
    void Limpa();

    std::optional<TRadio> entrada(int indice) const;
    std::vector<TRadio> copia() const;
    int tamanho() const;

private:
    // Changes entry indice under the lock and tells the observer; false when there is none.
    bool altera(int indice, const std::function<void(TRadio&)>& mudanca);
    void avisa(AlteracaoLista::Tipo tipo, int indice, const TRadio& r = {});

    mutable std::mutex m_;
    std::vector<TRadio> lista_;
    Observador observador_;
};

} // namespace engine
