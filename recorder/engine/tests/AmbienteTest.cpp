/*
 * Tests checkEnvironment against a program folder and a stubbed SoundSupport made of two
 * callables. A false from the first gives a single problem marked exitAtOnce. The second is asked
 * about names one by one, and a false for "wmav2" gives the WMA plug-in message. Each expectation
 * pins the exact message texts and their order.
 */
#include "engine/Ambiente.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace engine;

TEST(StartupChecks, InOrderWithTheirMessages) {
    QTemporaryDir tmp;
    // Both callables say yes, so every problem found here comes from the folder, which starts
    // empty.
    const SoundSupport complete{[] { return true; },
                                [](const char*) {
                                    return true;
                                }};
    auto messages = [](const std::vector<StartupProblem>& problems) {
        QStringList texts;
        for (const auto& problem : problems) {
            texts << problem.message;
        }
        return texts;
    };
    // In an empty folder the encoder library's message comes first, then the four encoder programs
    // in this fixed order.
    EXPECT_EQ(messages(checkEnvironment(tmp.path(), complete)),
              (QStringList{"Não é possível carregar a biblioteca bassenc.dll",
                           "Não é possível carregar o encoder lame.exe",
                           "Não é possível carregar o encoder oggenc2.exe",
                           "Não é possível carregar o encoder opusenc.exe",
                           "Não é possível carregar o encoder fdkaac.exe"}));
    // Empty files named like the four programs under Encoders clear all five messages, the
    // library's included.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Encoders"))));
    for (const char* program : {"lame", "oggenc2", "opusenc", "fdkaac"}) {
        QFile file(tmp.filePath(QStringLiteral("Encoders/") + QString::fromUtf8(program)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(checkEnvironment(tmp.path(), complete).empty());

    // Only the probe for "wmav2" fails, and the one message left names the WMA plug-in.
    const SoundSupport withoutWma{[] { return true; },
                                  [](const char* d) {
                                      return QByteArray(d) != "wmav2";
                                  }};
    EXPECT_EQ(messages(checkEnvironment(tmp.path(), withoutWma)),
              QStringList{"Não é possível carregar o plug-in WMA, basswma.dll não está presente!"});
    // The second callable fails every name too, yet only one problem comes back: a false from the
    // first check is the only thing reported.
    const SoundSupport wrongVersion{[] { return false; },
                                    [](const char*) {
                                        return false;
                                    }};
    const auto problems = checkEnvironment(tmp.path(), wrongVersion);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].exitAtOnce);
}
