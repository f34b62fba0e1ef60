/*
 * Returns the configuration area's style sheet. Group boxes are dark with bold green titles,
 * buttons are grey gradients with a green border on hover, and tables, spin boxes and combo boxes
 * are black with pale green text. Nested group boxes drop the bold green. Editors opened inside a
 * table cell get a light background with black text, so typed values stand out from the black
 * grid.
 */
#include "ui/ConfigAreaStyle.h"

namespace ui::ConfigAreaStyle {

QString styleSheet() {
    // The title sits in the group box's margin (subcontrol-origin: margin), which is why
    // margin-top reserves 9 px above the border for it.
    return QStringLiteral(R"(
QGroupBox { color: #9dff72; border: 1px solid #2c3036; border-radius: 4px; margin-top: 9px;
  padding-top: 4px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QGroupBox QGroupBox { color: #c9d0c6; font-weight: normal; }
QLabel, QCheckBox { color: #c9d0c6; font-weight: normal; }
QPushButton { color: #dfe3e8; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3a3f46, stop:1 #24272c);
  border: 1px solid #4a4f57; border-radius: 3px; padding: 2px 8px; font-weight: normal; }
QPushButton:hover { border-color: #7fe35a; }
QPushButton:pressed { background: #1b1e22; }
QPushButton:disabled { color: #5d636b; background: #1b1e22; border-color: #2c3036; }
QTableView { background: #050706; alternate-background-color: #0b0f0c; color: #dff5d6; gridline-color: #1e2420;
  border: 1px solid #2c3036; selection-background-color: #3f9e28; selection-color: #000; font-weight: normal; }
QTableView QLineEdit, QTableView QComboBox { background: #f4f6f8; color: #000; }
QHeaderView::section { background: #1b1e22; color: #c9d0c6; border: 0; border-right: 1px solid #2c3036;
  border-bottom: 1px solid #2c3036; padding: 2px 4px; font-weight: normal; }
QTableCornerButton::section { background: #1b1e22; border: 0; }
QSpinBox, QComboBox { background: #050706; color: #dff5d6; border: 1px solid #4a4f57; border-radius: 3px;
  padding: 1px 4px; font-weight: normal; }
QComboBox:disabled, QSpinBox:disabled { color: #5d636b; }
QComboBox QAbstractItemView { background: #050706; color: #dff5d6; selection-background-color: #3f9e28; }
)");
}

} // namespace ui::ConfigAreaStyle
