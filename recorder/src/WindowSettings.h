#pragma once

// The settings the recorder's window starts with, and what of the window is saved with the
// settings. UI thread.

#include "engine/ConfiguracaoMotor.h"

#include <vector>

namespace common {
class ErrorLog;
}
namespace config {
class Settings;
}
namespace ui {
class TFrmPrincipal;
}

namespace recorder {

// In start-up's order: the configuration area's state from "iConfOpen" (0 collapses the window,
// also in diagnostic mode, so that its log shows only with the area open), the working
// station list (its first station shown), the listening switch from "iSom", the volume slider
// from "sVolume" (a text that is not a number is written to the error log and leaves the
// slider as it is), then the spectrum's view, colours and rows (ui::ligaAjustes, whose colour
// panel saves into `ajustes` from then on: it must outlive the window).
void applyWindowSettings(ui::TFrmPrincipal& janela, config::Settings& ajustes,
                         const std::vector<engine::Estacao>& estacoes, const common::ErrorLog& erros);

// "iSom", "iConfOpen" (the area's state: at the diagnostic height it cannot change),
// "sVolume" and the spectrum's values from the window.
void storeWindowState(const ui::TFrmPrincipal& janela, config::Settings& ajustes);

} // namespace recorder
