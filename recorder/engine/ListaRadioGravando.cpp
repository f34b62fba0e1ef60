/*
 * Holds the stations being recorded as TRadio records in a vector guarded by one mutex. Each
 * change is reported to a single observer as an AlteracaoLista carrying its type, index and
 * record. Readers get copies (entrada, copia), never references into the vector, and field updates
 * go through altera. An index is the entry's position, so removing an entry shifts every later one
 * down by one.
 */
#include "engine/ListaRadioGravando.h"

namespace engine {

// Taken under the mutex so that a change in progress never sees the observer being replaced; an
// empty observer silences notices.
void ListaRadioGravando::setObservador(Observador o) {
    std::lock_guard lock(m_);
    observador_ = std::move(o);
}

void ListaRadioGravando::avisa(AlteracaoLista::Tipo tipo, int indice, const TRadio& r) {
    // Called with the mutex held, so observers see the changes in the order they were made.
    if (observador_)
        observador_(AlteracaoLista{tipo, indice, r});
}

// The new entry goes at the end, and its notice gives that last position: index 2 when two entries
// were already listed.
void ListaRadioGravando::AdicionaListaRadioGravando(std::uint32_t AHandleID, const QByteArray& AURL,
                                                    const QString& ANome, const QString& ABitrate,
                                                    const QString& ASamplerate, const QString& AFormato,
                                                    const QString& AArquivo, const QString& ADataHoraInicial,
                                                    const QString& ALocal, const QString& ABackup,
                                                    bool AConectado) {
    TRadio r;
    r.Nome = ANome;
    r.URL = AURL;
    r.Bitrate = ABitrate;
    r.Samplerate = ASamplerate;
    r.Formato = AFormato;
    r.Arquivo = AArquivo;
    r.TempoInicio = ADataHoraInicial;
    r.Local = ALocal;
    r.Backup = ABackup;
    r.HandleID = AHandleID;
    r.Conectado = AConectado;
    std::lock_guard lock(m_);
    lista_.push_back(r);
    avisa(AlteracaoLista::Adicionada, static_cast<int>(lista_.size()) - 1, r);
}

// Returns false for an index outside the list, without running mudanca.
bool ListaRadioGravando::altera(int indice, const std::function<void(TRadio&)>& mudanca) {
    // Entries are replaced whole, so an observer always gets a consistent record.
    std::lock_guard lock(m_);
    if (indice < 0 || indice >= static_cast<int>(lista_.size()))
        return false;
    TRadio novo = lista_[static_cast<std::size_t>(indice)];
    mudanca(novo);
    lista_[static_cast<std::size_t>(indice)] = novo;
    avisa(AlteracaoLista::Alterada, indice, novo);
    return true;
}

bool ListaRadioGravando::AtualizaListaRadioGravando(int AIndex, const QString& AArquivo,
                                                    const QString& ADataHoraInicial) {
    return altera(AIndex, [&](TRadio& r) {
        r.Arquivo = AArquivo;
        r.TempoInicio = ADataHoraInicial;
    });
}

// Besides the file name and start stamp, takes the channel's handle and marks the entry connected,
// for a station whose channel has just become ready.
bool ListaRadioGravando::AtualizaListaRadioGravandoBufferizandoParaConectada(
    int AIndex, std::uint32_t AHandleID, const QString& AArquivo, const QString& ADataHoraInicial) {
    return altera(AIndex, [&](TRadio& r) {
        r.Arquivo = AArquivo;
        r.TempoInicio = ADataHoraInicial;
        r.HandleID = AHandleID;
        r.Conectado = true;
    });
}

bool ListaRadioGravando::MarcaDesconectado(int AIndex) {
    return altera(AIndex, [](TRadio& r) { r.Conectado = false; });
}

bool ListaRadioGravando::RemListaRadioGravando(int AIndex) {
    std::lock_guard lock(m_);
    if (AIndex < 0 || AIndex >= static_cast<int>(lista_.size()))
        return false;
    lista_.erase(lista_.begin() + AIndex);
    // The removal notice is sent without a record; its index is what identifies the row.
    avisa(AlteracaoLista::Removida, AIndex);
    return true;
}

// Linear search by handle: with duplicate handles the first entry wins, and -1 means no entry
// matches.
int ListaRadioGravando::RetornaIndiceDoStreamingDesconectado(std::uint32_t AHandleID) const {
    std::lock_guard lock(m_);
    for (std::size_t i = 0; i < lista_.size(); ++i)
        if (lista_[i].HandleID == AHandleID)
            return static_cast<int>(i);
    return -1;
}

void ListaRadioGravando::Limpa() {
    std::lock_guard lock(m_);
    lista_.clear();
    // Index -1 marks a notice about the whole list rather than one entry.
    avisa(AlteracaoLista::Esvaziada, -1);
}

std::optional<TRadio> ListaRadioGravando::entrada(int indice) const {
    std::lock_guard lock(m_);
    if (indice < 0 || indice >= static_cast<int>(lista_.size()))
        return std::nullopt;
    return lista_[static_cast<std::size_t>(indice)];
}

std::vector<TRadio> ListaRadioGravando::copia() const {
    std::lock_guard lock(m_);
    return lista_;
}

int ListaRadioGravando::tamanho() const {
    std::lock_guard lock(m_);
    return static_cast<int>(lista_.size());
}

} // namespace engine
