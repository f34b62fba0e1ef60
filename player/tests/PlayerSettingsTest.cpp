#include "PlayerSettings.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(PlayerSettings, FoldersAreRewrittenForAPlayerOnANetworkShare) {
    struct Case {
        const char* folder;
        const char* program;
        const char* expected;
    } const cases[] = {
        {"C:\\Gravacoes\\Radio1", "\\\\servidor\\pasta\\player.exe", "\\\\servidor\\C\\Gravacoes\\Radio1"},
        {"D:\\Rec\\R1", "\\\\srv\\share\\AudivanePlayer.exe", "\\\\srv\\D\\Rec\\R1"},
        {"D:\\Rec\\R1", "C:\\Programas\\AudivanePlayer.exe", "D:\\Rec\\R1"},
        {"D:\\Rec\\R1", "/opt/audivane/AudivanePlayer", "D:\\Rec\\R1"},
        {"", "\\\\srv\\share\\AudivanePlayer.exe", ""},
        {"/srv/rec/r1", "\\\\srv\\share\\AudivanePlayer.exe", "/srv/rec/r1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(networkFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.program)).toStdString(),
                  c.expected)
            << c.folder << " from " << c.program;
    }
}

} // namespace
} // namespace player
