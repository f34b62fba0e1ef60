#pragma once

// The recorder's window on made-up stations and sound, for the programs that show or time it
// without an engine (the screenshot tool, the spectrum benchmark).

#include "engine/ConfiguracaoMotor.h"
#include "ui/SpectrumBox.h"
#include "ui/TFrmPrincipal.h"

#include <vector>

namespace demo {

// Shows the window as the engine leaves it while recording the stations: station i on
// channel 1 + i, connected as given.
void showRecording(ui::TFrmPrincipal& janela, const std::vector<engine::Estacao>& estacoes,
                   const std::vector<bool>& connected);

// A made-up spectrum that moves from frame to frame: loud lows falling off towards the highs.
// Each call asks for the next frame, whatever the channel.
ui::SpectrumBox::FonteFFT movingSpectrum();

} // namespace demo
