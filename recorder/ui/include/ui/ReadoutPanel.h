#pragma once

// The display's read-outs: how long the recording has run (days and time of day) and how full
// the drive of the station shown is. The engine computes the figures; this panel only shows
// them. UI thread only.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace widgets {
class LedLabel;
}

namespace ui {

class ReadoutPanel : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutPanel(QWidget* parent = nullptr);

public slots:
    void leituraContagem(const QString& dias, const QString& tempo);
    void leituraDisco(qint32 livreMB, qint32 totalMB, int percentual);

private:
    widgets::LedLabel* LDias = nullptr;
    widgets::LedLabel* LTempo = nullptr;
    widgets::LedLabel* LOcupado = nullptr;
    widgets::LedLabel* LLivre = nullptr;
    QProgressBar* BarraProgressoEspaco = nullptr;
    QLabel* lblEspacoOcupado = nullptr;
};

} // namespace ui
