#pragma once

// Which lines of the sound layer's log the recorder writes.

#include <string_view>

namespace recorder {

// False for the line a lagging encoder writes at every drop ("... is falling behind ..."): the
// engine sums those drops in one "## SOBRECARGA" line a minute instead, so that an overloaded
// machine does not fill its log. True for every other line. Any thread.
bool soundLogLineShown(std::string_view line);

} // namespace recorder
