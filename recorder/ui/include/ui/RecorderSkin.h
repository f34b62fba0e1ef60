#pragma once

// The recorder's own look, drawn in code to match the player's: a graphite face with a chrome
// rim whose outline is keyed by fuchsia, the logo, and the pictures of the image buttons.

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace ui::RecorderSkin {

// The key colour: pixels of the face in this colour are not part of the window.
inline const QColor kKeyColor{255, 0, 255};

// The window's face, kSize; fuchsia outside its rounded outline.
QPixmap face(QSize size);
QPixmap logo(QSize size);
// The footer strip shown while the window retracts.
QPixmap footer(QSize size);

enum class Glyph {
    Previous,
    Next,
    SoundOn,
    SoundOff,
    About,
    Record,
    Stop,
    Cut,
    Settings,
    Retract,
    Minimize,
    Hide,
    Close,
};
// A round button face with a glyph; `down` is the pressed look.
QPixmap button(int diameter, Glyph glyph, bool down);

// The tray icon's frames: 1 to 4 the recording animation, 5 the fault frame.
QPixmap trayFrame(int size, int frame);

// The style sheet of the standard controls on the face (slider, link, memo).
QString styleSheet();

} // namespace ui::RecorderSkin
