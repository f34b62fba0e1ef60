#pragma once

// Text that came from outside (a server's headers and addresses, a playlist, a file name) made
// safe for a log line: control characters could otherwise move the cursor, rewrite what a
// terminal shows or split one entry into several.

#include <string>
#include <string_view>

namespace audio::detail {

// UTF-8 in, the same text out with every C0 control (and DEL), every C1 control, U+2028 and
// U+2029 written as \xNN or \uNNNN, and every byte that is not part of valid UTF-8 as \xNN.
std::string escapeControls(std::string_view text);

} // namespace audio::detail
