#pragma once

// The player's own look, drawn in code: a graphite chassis with a chrome rim, recessed wells
// for the controls, the logo, and the pictures of the small image buttons.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

namespace player::PlayerSkin {

// The window's picture; transparent outside its rounded outline. `wells` are recessed areas.
QPixmap chassis(QSize size, const std::vector<QRect>& wells);
QPixmap logo(QSize size);

enum class Glyph { Minimize, Close, Play, Pause };
// A round button face with a glyph; `lit` is the hover look, `down` the pressed look.
QPixmap roundButton(int diameter, Glyph glyph, bool lit, bool down);

// The style sheet of the standard controls on the chassis (calendar, combo, slider, labels).
QString styleSheet();

} // namespace player::PlayerSkin
