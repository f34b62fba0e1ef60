#pragma once

// The about panel's contents: the product, its version and the maker's texts scrolling up
// through the panel (white Verdana on black, a step every 50 ms, 500 steps a cycle), and the
// address of the maker's site. UI thread only.

#include <QStringList>

class QWidget;

namespace widgets {
class ScrollingText;
}

namespace ui::AboutPanel {

inline constexpr const char* kSiteFabricante = "https://audivane.example/";

QStringList linhas();
// The scrolling text filling `PSobre`, stopped.
widgets::ScrollingText* monta(QWidget& PSobre);

} // namespace ui::AboutPanel
