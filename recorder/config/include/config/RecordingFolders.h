#pragma once

#include "config/StationList.h"

#include <QString>
#include <QStringList>

namespace config {

// Creates every missing recording folder (with its missing parents) of the working list's
// stations from index `first` to the last: at start-up from the first station, before the
// station checks from the station shown. Each Local is taken trimmed, relative to
// programFolder when relative. A station whose folder text is empty (only a settings file
// edited by hand has one) is skipped; it neither stops the others nor fails. Returns the
// folders that could not be created, for the caller's log; nothing is shown. Any thread that
// owns the list.
QStringList CriaPastasGravacao(const StationList& cdsListaUrl, qsizetype first, const QString& programFolder);

} // namespace config
