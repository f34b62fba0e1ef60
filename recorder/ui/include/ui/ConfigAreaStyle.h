#pragma once

// The look of the configuration area's controls (station grid, buttons, group boxes, spin
// edits, combo boxes) on the skin's black: the LED green of the display for what is selected.

#include <QString>

namespace ui::ConfigAreaStyle {

QString styleSheet();

} // namespace ui::ConfigAreaStyle
