/*
 * Presents the recording list as a flat Qt table of text columns, keeping its own copy of the
 * rows. That copy changes only through aplica, which replays one list change at a time with the
 * matching begin/end calls or dataChanged, so attached views stay in step with it. Data,
 * headerData and larguraColuna only read.
 */
#include "engine/GridGravandoModel.h"

#include "common/Text.h"

namespace engine {

// A flat table: only the invisible root has rows and columns.
int GridGravandoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int GridGravandoModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NumColunas;
}

// Each column shows one TRadio field as text. Conectado appears as "Sim" or "Não", the URL bytes
// are decoded as local 8-bit, and an unknown column gives an empty string.
QString GridGravandoModel::textoCelula(const TRadio& r, int coluna) {
    switch (coluna) {
    case ColHandleID:
        return QString::number(r.HandleID);
    case ColInicio:
        return r.TempoInicio;
    case ColEstacao:
        return r.Nome;
    case ColSamplerate:
        return r.Samplerate;
    case ColBitrate:
        return r.Bitrate;
    case ColConectado:
        return common::EscolheValor(r.Conectado, QStringLiteral("Sim"), QStringLiteral("Não"));
    case ColArquivo:
        return r.Arquivo;
    case ColStreaming:
        return QString::fromLocal8Bit(r.URL);
    case ColLocal:
        return r.Local;
    case ColBackup:
        return r.Backup;
    default:
        return {};
    }
}

QVariant GridGravandoModel::data(const QModelIndex& index, int role) const {
    // Only display text is served; a row past the end of the copy gives an empty QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(linhas_.size()))
        return {};
    return textoCelula(linhas_[static_cast<std::size_t>(index.row())], index.column());
}

QVariant GridGravandoModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and all other roles fall back to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const legendas[NumColunas] = {
        "HandleID",  "Inicio", "Estação", "Samplerate", "Bitrate", "Conectado", "Arquivo de Gravação",
        "Streaming", "Local",  "Backup"};
    if (section < 0 || section >= NumColunas)
        return {};
    return QString::fromUtf8(legendas[section]);
}

int GridGravandoModel::larguraColuna(int coluna) {
    // One fixed width per column, in column order; an index outside the column range gives 0.
    static const int larguras[NumColunas] = {70, 95, 80, 65, 45, 65, 155, 190, 50, 90};
    return coluna >= 0 && coluna < NumColunas ? larguras[coluna] : 0;
}

void GridGravandoModel::aplica(const AlteracaoLista& a) {
    const int n = static_cast<int>(linhas_.size());
    switch (a.tipo) {
    // An added entry is always appended as row n, whatever its index, which matches the list,
    // since the list also appends at its end.
    case AlteracaoLista::Adicionada:
        beginInsertRows({}, n, n);
        linhas_.push_back(a.radio);
        endInsertRows();
        break;
    case AlteracaoLista::Alterada:
        // Out-of-range indices are dropped without touching the rows.
        if (a.indice < 0 || a.indice >= n)
            return;
        linhas_[static_cast<std::size_t>(a.indice)] = a.radio;
        // Every column of the row is reported changed, since the whole record was replaced.
        emit dataChanged(index(a.indice, 0), index(a.indice, NumColunas - 1));
        break;
    case AlteracaoLista::Removida:
        if (a.indice < 0 || a.indice >= n)
            return;
        beginRemoveRows({}, a.indice, a.indice);
        linhas_.erase(linhas_.begin() + a.indice);
        endRemoveRows();
        break;
    case AlteracaoLista::Esvaziada:
        beginResetModel();
        linhas_.clear();
        endResetModel();
        break;
    }
}

} // namespace engine
