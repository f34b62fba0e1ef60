#pragma once

// The format tips: for each suggested bit rate, its sample rate, channel mode and the storage
// one station takes in a month.

#include <QStringList>

namespace ui::FormatTips {

// The sixteen lines, built from fixed-width fields, as the tips panel lists them.
QStringList linhas();

} // namespace ui::FormatTips
