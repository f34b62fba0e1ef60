#include "engine/Ambiente.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace engine;

TEST(Ambiente, ChecksInOrderWithTheirMessages) {
    QTemporaryDir tmp;
    RecursosSom ok{[] { return true; },
                   [](const char*) {
                       return true;
                   }};
    auto mensagens = [](const std::vector<ProblemaInicio>& v) {
        QStringList r;
        for (const auto& p : v)
            r << p.mensagem;
        return r;
    };
    EXPECT_EQ(mensagens(VerificaAmbiente(tmp.path(), ok)),
              (QStringList{"Não é possível carregar a biblioteca bassenc.dll",
                           "Não é possível carregar o encoder lame.exe",
                           "Não é possível carregar o encoder oggenc2.exe",
                           "Não é possível carregar o encoder opusenc.exe",
                           "Não é possível carregar o encoder fdkaac.exe"}));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Encoders"))));
    for (const char* p : {"lame", "oggenc2", "opusenc", "fdkaac"}) {
        QFile f(tmp.filePath(QStringLiteral("Encoders/") + QString::fromUtf8(p)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(VerificaAmbiente(tmp.path(), ok).empty());

    RecursosSom semWma{[] { return true; },
                       [](const char* d) {
                           return QByteArray(d) != "wmav2";
                       }};
    EXPECT_EQ(mensagens(VerificaAmbiente(tmp.path(), semWma)),
              QStringList{"Não é possível carregar o plug-in WMA, basswma.dll não está presente!"});
    RecursosSom versao{[] { return false; },
                       [](const char*) {
                           return false;
                       }};
    const auto v = VerificaAmbiente(tmp.path(), versao);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].sairJa);
}
