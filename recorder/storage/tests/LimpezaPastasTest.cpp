#include "storage/LimpezaPastas.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QStringList& s, std::ostream* os) {
    *os << s.join(QLatin1Char(' ')).toStdString();
}

using storage::LimpaPastasGravacao;

namespace {

const QDateTime Agora(QDate(2026, 3, 10), QTime(12, 0, 0));

void cria(const QString& caminho, qint64 tamanho, const QDateTime& modificado) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(QByteArray(static_cast<int>(tamanho), 'x'));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modificado, QFileDevice::FileModificationTime));
}

struct Caso {
    const char* nome;
    qint64 tamanho;
    qint64 idadeMs;
    bool apagadoRetencao;
    bool apagadoPequenos;
};

} // namespace

TEST(LimpaPastasGravacao, RetentionAndTinyFilesByAgeSizeAndKind) {
    const qint64 Dia = 86'400'000;
    const Caso casos[] = {
        {"0101260000a0101260010.mp3", 5000, 30 * Dia + 60'000, true, false},     // 30 days and 1 minute
        {"0201260000a0201260010.mp3", 5000, 30 * Dia - 3'600'000, false, false}, // 29 d 23 h
        {"0301260000a0301260010.mp3", 5000, 30 * Dia, true, false},              // exactly 30 days
        {"notas.txt", 5000, 31 * Dia, true, false},                              // any extension
        {"2048.mp3", 2048, 60'000, false, true},
        {"2049.mp3", 2049, 60'000, false, false},
        {"vazio.ogg", 0, 31 * Dia, true, true},
        {".oculto", 10, 40 * Dia, false, false},      // hidden: never touched
        {"gravando.mp3", 10, 40 * Dia, false, false}, // an encoder writes it
    };
    for (const bool pequenos : {false, true}) {
        SCOPED_TRACE(pequenos ? "tiny-file mode" : "retention mode");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString pasta = tmp.filePath(QStringLiteral("Radio"));
        ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/sub")));
        for (const Caso& c : casos)
            cria(pasta + QLatin1Char('/') + QLatin1String(c.nome), c.tamanho, Agora.addMSecs(-c.idadeMs));
        cria(pasta + QStringLiteral("/sub/velho.mp3"), 10, Agora.addDays(-90));
        // A backup folder is not among the folders passed in, whatever lies in it.
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Backup"))));
        cria(tmp.filePath(QStringLiteral("Backup/velho.mp3")), 10, Agora.addDays(-90));

        const QSet<QString> emUso{QDir::cleanPath(pasta + QStringLiteral("/gravando.mp3"))};
        // Trailing blanks and a missing folder are harmless.
        const auto r = LimpaPastasGravacao(
            {pasta + QStringLiteral("  "), tmp.filePath(QStringLiteral("nada"))}, pequenos, 30, Agora, emUso);
        for (const Caso& c : casos) {
            const bool esperado = pequenos ? c.apagadoPequenos : c.apagadoRetencao;
            EXPECT_EQ(!QFile::exists(pasta + QLatin1Char('/') + QLatin1String(c.nome)), esperado) << c.nome;
        }
        EXPECT_TRUE(QFile::exists(pasta + QStringLiteral("/sub/velho.mp3")));
        EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("Backup/velho.mp3"))));
        EXPECT_TRUE(r.naoApagados.isEmpty());
        EXPECT_EQ(r.apagados.size(), pequenos ? 2 : 4);

        // Deleting everything still spares hidden files, sub-folders and the file in use.
        storage::ExcluiTodosArquivos({pasta}, emUso);
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{".oculto", "gravando.mp3"}));
        EXPECT_TRUE(QFile::exists(pasta + QStringLiteral("/sub/velho.mp3")));
    }
}
