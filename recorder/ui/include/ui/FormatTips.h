#pragma once

// The format tips: for each suggested bit rate, its sample rate, channel mode and the storage
// one station takes in a month.

#include <QStringList>

class QPushButton;
class QWidget;

namespace ui::FormatTips {

// The sixteen lines, built from fixed-width fields, as the tips panel lists them.
QStringList linhas();

// The format tips panel `PFormatos` over the configuration area, hidden: the heading
// "Formatos Sugeridos", the lines in a monospaced list and the "Voltar" button (given back in
// voltar, for the window to connect).
QWidget* painel(QWidget* janela, QPushButton*& voltar);

} // namespace ui::FormatTips
