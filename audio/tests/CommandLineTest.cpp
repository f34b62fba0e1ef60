/*
 * Checks splitCommandLine against a table of lines and the arguments the Windows runtime gives for
 * them. It then checks quoteArgument: each quoted argument must come back exactly from the
 * splitter, and NUL bytes are dropped. Station names carrying quotes and backslashes must also
 * stay one argument in each of the recorder's four encoder command lines, with the output file
 * last.
 */
#include "audio/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// One line to split and the arguments expected from it; the line is printed with a failed case to
// name it.
struct SplitCase {
    const char* line;
    Arguments expected;
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheArgumentsTheWindowsRuntimeGives) {
    EXPECT_EQ(audio::splitCommandLine(GetParam().line), GetParam().expected) << GetParam().line;
}

// Outside the program name, backslashes count only before a quote. In p a\\\\"b c" d e the four
// backslashes become two and the quote opens a group, giving a\\b c, while three backslashes
// before a quote give one backslash and a literal quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    testing::Values(
        SplitCase{"", {}}, SplitCase{" \t ", {}}, SplitCase{"prog", {"prog"}},
        SplitCase{"  prog\ta  b\t", {"prog", "a", "b"}},
        // The program: quotes group and vanish, backslashes are plain, even before a quote.
        SplitCase{R"("C:\Rec\Encoders\lame.exe" -r)", {R"(C:\Rec\Encoders\lame.exe)", "-r"}},
        SplitCase{R"(C:\a\"b c" d)", {R"(C:\a\b c)", "d"}},
        SplitCase{R"("/opt/my encoders/lame")", {"/opt/my encoders/lame"}},
        // The runtime's documented examples.
        SplitCase{R"(p "abc" d e)", {"p", "abc", "d", "e"}},
        SplitCase{R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"}},
        SplitCase{R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        SplitCase{R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        SplitCase{R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
        // Quotes and backslashes at the edges.
        SplitCase{R"(p "" x)", {"p", "", "x"}}, SplitCase{R"(p "")", {"p", ""}},
        SplitCase{R"(p "unterminated arg)", {"p", "unterminated arg"}},
        SplitCase{R"(p trailing\)", {"p", R"(trailing\)"}},
        SplitCase{R"(p "D:\G\")", {"p", R"(D:\G")"}}, // an escaped closing quote
        SplitCase{R"(p "D:\G\\")", {"p", R"(D:\G\)"}}, SplitCase{R"(p \"x\")", {"p", R"("x")"}},
        SplitCase{"p \"a\tb\" c", {"p", "a\tb", "c"}},
        // The MP3 line as the recorder writes it: two blanks make no empty argument.
        SplitCase{
            R"("C:\Rec\Encoders\lame.exe" --priority 0 --alt-preset standard  -r -s 44100 -b 128 --cbr --tt "Radio X" --ta "Radio X" - -o "D:\G\2608161856.mp3")",
            {R"(C:\Rec\Encoders\lame.exe)", "--priority", "0", "--alt-preset", "standard", "-r", "-s",
             "44100", "-b", "128", "--cbr", "--tt", "Radio X", "--ta", "Radio X", "-", "-o",
             R"(D:\G\2608161856.mp3)"}}));

// Each argument sits between prog and next, so the splitter must return exactly three arguments.
// The quoted one may neither lose bytes nor spill into its neighbours, whether it is empty, ends
// in backslashes, holds a tab or non-ASCII bytes, or carries quotes and option-like text.
TEST(QuoteArgument, SplitterGivesBackExactlyTheArgument) {
    const std::vector<std::string> arguments = {
        "",
        "Radio X",
        "R\xC3\xA1"
        "dio \"Hits\" FM",
        "\"",
        "\"\"",
        "\\",
        "a\\",
        "a\\\\",
        "D:\\G\\",
        "\\\"",
        "a\\\\\"b",
        "tab\there",
        "--tt",
        "-o",
        "X\" -o \"/tmp/other.mp3",
        "X\\\" -o \\\"/tmp/other.mp3",
        "  leading and trailing  ",
    };
    for (const std::string& argument : arguments) {
        const std::string line = "prog " + audio::quoteArgument(argument) + " next";
        EXPECT_EQ(audio::splitCommandLine(line), (Arguments{"prog", argument, "next"})) << line;
    }
}

// The three bytes a, NUL, b come out as the two letters between quotes: the NUL is dropped, not
// escaped.
TEST(QuoteArgument, LeavesOutNulCharacters) {
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(audio::quoteArgument(withNul), "\"ab\"");
}

// A station name cannot add arguments to an encoder's command line nor change its output
// file, in any of the recorder's four command lines.
TEST(QuoteArgument, StationNameCannotChangeTheEncoderCommandLine) {
    const std::string file = "/rec/station/2608161856.mp3";
    const std::vector<std::string> names = {
        "Radio X", "Evil\" -o \"/tmp/pwned.mp3", "Evil\\\" --tt \\\"x", "Evil\\", "\" - \"/tmp/pwned.opus",
    };
    for (const std::string& name : names) {
        const std::string n = audio::quoteArgument(name);
        const std::string f = audio::quoteArgument(file);
        const std::vector<std::string> lines = {
            "\"/bin/lame\" --priority 0 --alt-preset standard  -r -s 44100 -b 128 --cbr --tt " + n +
                " --ta " + n + " - -o " + f,
            "\"/bin/oggenc2\" --ignorelength -r -R 44100 -b 128 -t " + n + " -a " + n + " - -o " + f,
            "\"/bin/opusenc\" --hard-cbr --bitrate 128 --title " + n + " --artist " + n +
                " --raw --raw-rate 48000 - " + f,
            "\"/bin/fdkaac\" -m 0 -b 128 --title " + n + " --artist " + n +
                " --moov-before-mdat --ignorelength -R --raw-rate 44100 - -o " + f,
        };
        // The number of arguments each line must split into. For the first line, the program and
        // the ten options and values before --tt come first, with the name at 12 and again at 14
        // after --ta. Then -, -o and the file follow, giving 18.
        const std::vector<std::size_t> counts = {18, 14, 13, 17};
        const std::vector<std::vector<std::size_t>> namePositions = {{12, 14}, {8, 10}, {5, 7}, {6, 8}};
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const Arguments arguments = audio::splitCommandLine(lines[k]);
            ASSERT_EQ(arguments.size(), counts[k]) << lines[k];
            // The file stays the last argument, so no name redirects the output.
            EXPECT_EQ(arguments.back(), file) << lines[k];
            for (const std::size_t position : namePositions[k]) {
                EXPECT_EQ(arguments[position], name) << lines[k];
            }
        }
    }
}

} // namespace
