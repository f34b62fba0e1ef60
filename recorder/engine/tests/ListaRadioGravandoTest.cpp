/*
 * Checks that ListaRadioGravando addresses its entries by index and that every change reaches
 * GridGravandoModel through the observer. Three stations are added, one of them unopened, then a
 * rotation, a drop and a reconnection are applied. After that come handle lookups and calls with
 * out-of-range indices, removal of all entries, and Limpa. After each step the grid's rows, read
 * back as text, are compared with the expected values.
 */
#include "engine/ListaRadioGravando.h"
#include "QtPrinters.h"
#include "engine/GridGravandoModel.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace engine;

namespace {

// Reads a whole grid row as strings, column by column, so a row can be compared in one
// expectation.
QStringList linha(const GridGravandoModel& m, int row) {
    QStringList r;
    for (int c = 0; c < m.columnCount(); ++c)
        r << m.data(m.index(row, c)).toString();
    return r;
}

} // namespace

TEST(ListaRadioGravando, OperationsKeepIndicesAndMirrorTheGrid) {
    ListaRadioGravando lista;
    GridGravandoModel grid;
    // Without this observer the grid would never receive a change and would stay empty.
    lista.setObservador([&](const AlteracaoLista& a) { grid.aplica(a); });

    // Three stations, the second could not be opened.
    lista.AdicionaListaRadioGravando(11, "http://a/1", QStringLiteral("Um"), QStringLiteral("128"),
                                     QStringLiteral("44100"), QStringLiteral("MP3"),
                                     QStringLiteral("/g1/0101261000.mp3"), QStringLiteral("0101261000"),
                                     QStringLiteral("/g1"), QStringLiteral("/b1"), true);
    // A station that could not be opened: handle 0, empty start and file, no backup folder, and
    // not connected.
    lista.AdicionaListaRadioGravando(0, "http://a/2", QStringLiteral("Dois"), QStringLiteral("64"),
                                     QStringLiteral("22050"), QStringLiteral("OGG"), QString(), QString(),
                                     QStringLiteral("/g2"), QString(), false);
    lista.AdicionaListaRadioGravando(13, "http://a/3", QStringLiteral("Três"), QStringLiteral("96"),
                                     QStringLiteral("48000"), QStringLiteral("OPUS"),
                                     QStringLiteral("/g3/0101261000.opus"), QStringLiteral("0101261000"),
                                     QStringLiteral("/g3"), QString(), true);
    ASSERT_EQ(grid.rowCount(), 3);
    // The grid's column order is handle, start, description, sample rate, bitrate, connected,
    // file, URL, folder, backup; sample rate comes before bitrate even though the add call takes
    // bitrate first.
    EXPECT_EQ(linha(grid, 0), (QStringList{"11", "0101261000", "Um", "44100", "128", "Sim",
                                           "/g1/0101261000.mp3", "http://a/1", "/g1", "/b1"}));
    EXPECT_EQ(linha(grid, 1),
              (QStringList{"0", "", "Dois", "22050", "64", "Não", "", "http://a/2", "/g2", ""}));
    EXPECT_EQ(grid.headerData(5, Qt::Horizontal).toString(), "Conectado");
    EXPECT_EQ(grid.headerData(6, Qt::Horizontal).toString(), "Arquivo de Gravação");

    // Rotation: only the start, the connection and the file change; the handle stays.
    ASSERT_TRUE(lista.AtualizaListaRadioGravando(0, QStringLiteral("/g1/0101261010.mp3"),
                                                 QStringLiteral("0101261010")));
    EXPECT_EQ(linha(grid, 0), (QStringList{"11", "0101261010", "Um", "44100", "128", "Sim",
                                           "/g1/0101261010.mp3", "http://a/1", "/g1", "/b1"}));
    // A drop keeps the old handle and file, shows "Não".
    ASSERT_TRUE(lista.MarcaDesconectado(2));
    EXPECT_EQ(linha(grid, 2)[0], "13");
    EXPECT_EQ(linha(grid, 2)[5], "Não");
    EXPECT_EQ(linha(grid, 2)[6], "/g3/0101261000.opus");
    // A reconnection replaces the handle and shows "Sim".
    ASSERT_TRUE(lista.AtualizaListaRadioGravandoBufferizandoParaConectada(
        1, 21, QStringLiteral("/g2/0101261011.ogg"), QStringLiteral("0101261011")));
    EXPECT_EQ(linha(grid, 1)[0], "21");
    EXPECT_EQ(linha(grid, 1)[5], "Sim");

    // Lookup by handle: first match; -1 for none; out-of-range changes nothing.
    EXPECT_EQ(lista.RetornaIndiceDoStreamingDesconectado(13), 2);
    EXPECT_EQ(lista.RetornaIndiceDoStreamingDesconectado(99), -1);
    EXPECT_FALSE(lista.MarcaDesconectado(-1));
    // Index 3 equals the size, so it is out of range: the call fails and the list still has three
    // entries.
    EXPECT_FALSE(lista.AtualizaListaRadioGravando(3, QString(), QString()));
    EXPECT_EQ(lista.tamanho(), 3);

    // Stop: entries removed from the last to the first, then the list emptied.
    for (int i = 2; i >= 0; --i)
        ASSERT_TRUE(lista.RemListaRadioGravando(i));
    EXPECT_EQ(grid.rowCount(), 0);
    // Limpa empties the list and, through the observer, the grid as well.
    lista.AdicionaListaRadioGravando(5, "x", {}, {}, {}, {}, {}, {}, {}, {}, true);
    lista.Limpa();
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(lista.tamanho(), 0);
}
