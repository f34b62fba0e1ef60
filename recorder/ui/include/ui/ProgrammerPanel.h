#pragma once

// The hidden programmer panel over the configuration area: the recording list as a grid with
// the buffering and reconnection counters, and the button of the spectrum colour panel. UI thread only.

#include "engine/ListaRadioGravando.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace engine {
class GridGravandoModel;
}

namespace ui {

class ProgrammerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgrammerPanel(QWidget* parent = nullptr);

    // Sets the grid's column widths, brings the panel to the front and shows it.
    void mostra();
    const engine::GridGravandoModel& modelo() const { return *modelo_; }

public slots:
    void aplica(const engine::AlteracaoLista& alteracao);
    void lbTentativas(const QString& texto);
    void lbTamanhoBuffer(const QString& texto);

signals:
    // btnConfigSpect: the spectrum colour panel is wanted.
    void btnConfigSpectClick();

private:
    engine::GridGravandoModel* modelo_ = nullptr;
    QTableView* GridGravando = nullptr;
    QLabel* lbTentativas_ = nullptr;
    QLabel* lbTamanhoBuffer_ = nullptr;
};

} // namespace ui
