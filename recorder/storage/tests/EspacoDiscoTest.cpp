#include "storage/EspacoDisco.h"

#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using storage::CalculaDisco;

TEST(EspacoDisco, FiguresAndHalfToEvenBar) {
    const qint64 MB = 1024 * 1024;
    struct {
        qint64 livre, total;
        int percentual;
        const char *livreTxt, *ocupadoTxt;
    } casos[] = {
        {205081 * MB + MB - 1, 476940 * MB + 5, 57, "205081 MB", "271859 MB"},
        {50 * MB, 200 * MB, 75, "50 MB", "150 MB"},
        {199 * MB, 200 * MB, 0, "199 MB", "1 MB"}, // 0.5 % goes to 0
        {197 * MB, 200 * MB, 2, "197 MB", "3 MB"}, // 1.5 % goes to 2
        {195 * MB, 200 * MB, 2, "195 MB", "5 MB"}, // 2.5 % goes to 2
        {-1, 200 * MB, 100, "0 MB", "200 MB"},     // unmeasurable free space counts as 0
    };
    for (const auto& c : casos) {
        const auto r = CalculaDisco(c.livre, c.total);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->percentual, c.percentual) << c.livreTxt;
        EXPECT_EQ(r->textoLivre(), c.livreTxt);
        EXPECT_EQ(r->textoOcupado(), c.ocupadoTxt);
    }
    EXPECT_EQ(CalculaDisco(205081 * MB, 476940 * MB)->textoBarra(QStringLiteral("Espaço ocupado")),
              QStringLiteral("Espaço ocupado: 57%"));
    EXPECT_FALSE(CalculaDisco(0, 0).has_value());
    EXPECT_FALSE(CalculaDisco(-1, -1).has_value());
}

TEST(EspacoDisco, RealFolderAndUnreadableOnes) {
    QTemporaryDir tmp;
    const auto r = storage::LeDisco(tmp.path());
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(r->totalMB, 0);
    EXPECT_GE(r->livreMB, 0);
    EXPECT_LE(r->livreMB, r->totalMB);
    // Blanks around the folder text are not part of the folder.
    const auto comBrancos = storage::LeDisco(QStringLiteral("  ") + tmp.path() + QStringLiteral(" "));
    ASSERT_TRUE(comBrancos.has_value());
    EXPECT_EQ(comBrancos->totalMB, r->totalMB);
    // Where the mount table knows the folder's file system, both readings agree (the free space
    // may move a little meanwhile: other programs write to the same disk).
    const QStorageInfo tabela(tmp.path());
    if (tabela.isValid() && tabela.isReady()) {
        EXPECT_EQ(r->totalMB, tabela.bytesTotal() / 1024 / 1024);
        EXPECT_NEAR(r->livreMB, tabela.bytesAvailable() / 1024 / 1024, 512);
    }
    EXPECT_FALSE(storage::LeDisco(QString()).has_value());
    EXPECT_FALSE(storage::LeDisco(QStringLiteral("   ")).has_value());
    EXPECT_FALSE(storage::LeDisco(tmp.filePath(QStringLiteral("no/such/folder"))).has_value());
}
