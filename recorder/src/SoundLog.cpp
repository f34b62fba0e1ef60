/*
 * Filters sound-layer log lines by a plain, case-sensitive substring search.
 */
#include "SoundLog.h"

namespace recorder {

bool soundLogLineShown(std::string_view line) {
    return line.find(" is falling behind") == std::string_view::npos;
}

} // namespace recorder
