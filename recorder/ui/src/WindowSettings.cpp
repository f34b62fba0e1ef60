#include "ui/WindowSettings.h"

#include "config/Settings.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/SpectrumViews.h"
#include "ui/TFrmPrincipal.h"

namespace ui {

void ligaAjustes(TFrmPrincipal& janela, config::Settings& ajustes) {
    SpectrumColorPanel& cores = janela.coresSpectrum();
    janela.visoes().setModoSpectrum(ajustes.ModoSpectrum);
    cores.setCorPico(ajustes.CorPico);
    cores.carregaControles(ajustes);
    // The start-up sets the renderer from the controls once more: a setter whose value equals
    // the running colour does nothing, one that differs repaints the strip.
    TSpectrumAbout& spectrum = janela.spectrum().renderizador();
    spectrum.BkgColor = 0;
    spectrum.SetCorR(cores.posicao(0));
    spectrum.SetCorG(cores.posicao(1));
    spectrum.SetCorB(cores.posicao(2));
    spectrum.SetLimite(cores.posicao(3));
    spectrum.SetCorPico(static_cast<int>(cores.corPico()));
    cores.setAjustes(&ajustes, [&janela](config::Settings& a) { recolheAjustes(janela, a); });
}

void recolheAjustes(const TFrmPrincipal& janela, config::Settings& ajustes) {
    const SpectrumColorPanel& cores = janela.coresSpectrum();
    ajustes.ModoSpectrum = janela.visoes().ModoSpectrum();
    ajustes.iCorR = cores.posicao(0);
    ajustes.iCorG = cores.posicao(1);
    ajustes.iCorB = cores.posicao(2);
    ajustes.iLimite = cores.posicao(3);
    ajustes.CorPico = cores.corPico();
}

} // namespace ui
