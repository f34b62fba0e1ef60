#pragma once

// The spectrum's share of the settings file: the view (iSpectrum), the gradient's colours and
// rows (iCorR, iCorG, iCorB, iLimite) and the peak colour (iCorPico). UI thread only.

namespace config {
class Settings;
}

namespace ui {

class TFrmPrincipal;

// At start-up, after the settings are loaded: the view, the peak colour and the colour track
// bars from the settings (each change reaching the renderer), then the renderer set from them
// again as the start-up does. From then on the colour panel's "Voltar" saves into `ajustes`,
// which must outlive the window.
void ligaAjustes(TFrmPrincipal& janela, config::Settings& ajustes);

// The window's spectrum values into the settings, before any save of them.
void recolheAjustes(const TFrmPrincipal& janela, config::Settings& ajustes);

} // namespace ui
