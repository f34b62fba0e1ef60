#pragma once

// The spectrum colour panel over the configuration area: the red, green and blue of the 2-D
// bars' gradient, its row count ("Gama") and the peak colour. Every change reaches the renderer
// at once, changes made by code included; "Voltar" saves the settings and hides the panel.
// UI thread only.

#include <QWidget>

#include <functional>

class QSlider;
class QToolButton;

namespace config {
class Settings;
}

namespace ui {

class TSpectrumAbout;

class SpectrumColorPanel : public QWidget {
    Q_OBJECT
public:
    SpectrumColorPanel(TSpectrumAbout& spectrum, QWidget* parent = nullptr);

    // The settings "Voltar" saves into, and what copies the rest of the window's state into them
    // before the save (may be empty). None: "Voltar" only hides the panel.
    void setAjustes(config::Settings* ajustes, std::function<void(config::Settings&)> recolhe);
    // The track bars from the settings (iCorR, iCorG, iCorB, iLimite), each firing its change.
    void carregaControles(const config::Settings& ajustes);
    // Colour as red + 256 x green + 65536 x blue.
    quint32 corPico() const { return corPico_; }
    // Sets the peak colour button; a different colour reaches the renderer.
    void setCorPico(quint32 cor);
    // Track positions: R, G, B, Gama.
    int posicao(int trilha) const;

public slots:
    // Loads the controls from the settings, brings the panel to the front and shows it.
    void btnConfigSpectClick();
    void btnVoltarSpectClick();

private:
    void escolheOutraCor();

    TSpectrumAbout& spectrum_;
    QSlider* Track_R = nullptr;
    QSlider* Track_G = nullptr;
    QSlider* Track_B = nullptr;
    QSlider* Track_Limite = nullptr;
    QToolButton* JvColorPico = nullptr;
    quint32 corPico_ = 0x0000FF;
    config::Settings* ajustes_ = nullptr;
    std::function<void(config::Settings&)> recolhe_;
};

} // namespace ui
