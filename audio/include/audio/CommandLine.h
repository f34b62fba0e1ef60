#pragma once

// Encoder command lines are written the Windows way: arguments are separated by blanks,
// double quotes group, and backslashes escape a double quote. These two functions are the
// two halves of that convention: the splitter reads a line as the Windows C runtime builds
// argv from it, and quoteArgument writes one argument so that the splitter gives it back
// unchanged, whatever quotes, blanks or backslashes it holds.

#include <string>
#include <string_view>
#include <vector>

namespace audio {

// Splits a command line into its arguments as the Windows C runtime does:
// - the first argument (the program) ends at the first blank outside double quotes; quotes
//   in it only group, backslashes are plain characters;
// - in the other arguments, blanks (space, tab) outside quotes separate, a double quote
//   starts or ends a quoted part, 2n backslashes before a quote give n backslashes and the
//   quote groups, 2n+1 backslashes before a quote give n backslashes and a literal quote,
//   backslashes elsewhere are plain, and "" inside a quoted part is a literal quote.
// An empty quoted part ("") is an empty argument. Nothing else is special: no variables,
// no wildcards, no shell.
std::vector<std::string> splitCommandLine(std::string_view line);

// Encloses an argument in double quotes, escaping what must be escaped so that
// splitCommandLine returns exactly this one argument (a station name holding a quote can
// neither end its argument early nor add arguments). NUL characters, which no program
// argument can carry, are left out. Not for the first argument (the program path), which
// the runtime reads without escapes.
std::string quoteArgument(std::string_view argument);

} // namespace audio
