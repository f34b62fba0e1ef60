// The encoder command-line splitter, fed any line (the command lines hold station names and
// folders from the settings file).
//
// Properties: a split line, written back with the program in quotes and every other argument
// through quoteArgument, splits to the same arguments; any text quoted as one argument comes
// back as that one argument (without NULs).

#include "FuzzCheck.h"

#include "audio/CommandLine.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string join(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        // The program never holds a quote (quotes in it only group): enclosing it is enough.
        line += i == 0 ? '"' + arguments[0] + '"' : audio::quoteArgument(arguments[i]);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> arguments = audio::splitCommandLine(input);
    const std::string_view beforeNul = input.substr(0, input.find('\0'));
    FUZZ_CHECK(arguments.empty() == (beforeNul.find_first_not_of(" \t") == std::string_view::npos));
    for (const std::string& argument : arguments) {
        FUZZ_CHECK(argument.find('\0') == std::string::npos);
    }
    if (!arguments.empty()) {
        FUZZ_CHECK(arguments[0].find('"') == std::string::npos);
        FUZZ_CHECK(audio::splitCommandLine(join(arguments)) == arguments);
    }

    std::string withoutNul(input);
    std::erase(withoutNul, '\0');
    const std::vector<std::string> quoted = audio::splitCommandLine("lame " + audio::quoteArgument(input));
    FUZZ_CHECK(quoted.size() == 2 && quoted[0] == "lame" && quoted[1] == withoutNul);
    return 0;
}
