#pragma once

// Joins the window to the engine: what the engine reports reaches the window on the UI thread,
// and the window's commands are queued to the engine's thread, so the UI never waits for it.

#include <QtGlobal>

#include <functional>

namespace engine {
class Motor;
}

namespace ui {

class TFrmPrincipal;

// volume: sets a channel's listening level (any thread; it must not block).
void ligaMotor(TFrmPrincipal& janela, engine::Motor& motor, std::function<void(quint32, float)> volume);

} // namespace ui
