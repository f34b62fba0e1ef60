#pragma once

// Protocol texts (schemes, header names, content types) compared without letter case.

#include <algorithm>
#include <cctype>
#include <string>

namespace audio::detail {

// `text` with ASCII letters in lower case; other bytes as they are.
inline std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace audio::detail
