#include "audio/CommandLine.h"

#include <cstddef>

namespace audio {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    // A NUL ends the line, as it ends the runtime's string.
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
        line = line.substr(0, nul);
    }
    const auto at = [&](std::size_t k) {
        return k < line.size() ? line[k] : '\0';
    };

    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    if (i == line.size()) {
        return arguments;
    }

    // The program: quotes toggle grouping and are dropped; backslashes are plain.
    {
        std::string program;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else {
                program += line[i];
            }
            ++i;
        }
        arguments.push_back(std::move(program));
    }

    for (;;) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        std::string argument;
        bool quoted = false;
        for (;;) {
            std::size_t backslashes = 0;
            while (at(i) == '\\') {
                ++i;
                ++backslashes;
            }
            bool copy = true;
            if (at(i) == '"') {
                if (backslashes % 2 == 0) {
                    if (quoted && at(i + 1) == '"') {
                        ++i; // "" inside quotes: one literal quote, still quoted
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            argument.append(backslashes, '\\');
            if (i >= line.size() || (!quoted && isBlank(line[i]))) {
                break;
            }
            if (copy) {
                argument += line[i];
            }
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string quoteArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\0') {
            continue;
        }
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote itself is escaped.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled so that they do not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

} // namespace audio
