#pragma once

// The rows of the recording grid: one row per entry of the recording list, in list order, fed
// with the list's changes in the order they were made. Lives on the thread of whoever shows it.

#include "engine/ListaRadioGravando.h"

#include <QAbstractTableModel>

#include <vector>

Q_DECLARE_METATYPE(engine::AlteracaoLista)

namespace engine {

class GridGravandoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna {
        ColHandleID,
        ColInicio,
        ColEstacao,
        ColSamplerate,
        ColBitrate,
        ColConectado,
        ColArquivo,
        ColStreaming,
        ColLocal,
        ColBackup,
        NumColunas
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column widths in pixels for a view.
    static int larguraColuna(int coluna);
    // The text a cell shows.
    static QString textoCelula(const TRadio& r, int coluna);

public slots:
    void aplica(const engine::AlteracaoLista& alteracao);

private:
    std::vector<TRadio> linhas_;
};

} // namespace engine
