#include "SoundLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Linha {
    const char* texto;
    bool mostrada;
};

// The drop lines go (the engine's overload summary replaces them); every other line stays,
// those about the same encoder included.
const Linha kLinhas[] = {
    {"Encoder /tmp/a/2605261000.mp3 is falling behind: its queue of 30.0 s is full and 0.7 s of the "
     "oldest sound (30870 frames) were dropped; 30870 frames dropped in all",
     false},
    {"Encoder /tmp/a/2605261000.mp3 ended unexpectedly (status 1); what follows is held for the next "
     "file",
     true},
    {"Encoder /tmp/a/2605261000.mp3 took no sound for 10.0 s", true},
    {"Stream http://127.0.0.1:8000/a: connection refused", true},
    {"", true},
};

TEST(SoundLog, DropLinesLeftOutOthersShown) {
    for (const Linha& l : kLinhas) {
        SCOPED_TRACE(l.texto);
        EXPECT_EQ(recorder::soundLogLineShown(std::string(l.texto)), l.mostrada);
    }
}

} // namespace
