/*
 * Tests ErrorLog, which appends formatted entries to a text file. The first entry in a new file
 * gets a company header and later ones a dashed separator. Every line ends in CRLF and the date is
 * always written as dd/MM/yyyy HH:mm:ss. Injected clocks fix the timestamps, and injected echo
 * callbacks capture each entry as it is built. The cases cover byte-exact output, -1 from a folder
 * that can't exist or a failing write, locale independence, escaping of control characters in
 * every field, and whole, ordered entries from many threads and two logs on one file.
 */
#include "common/ErrorLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {
// Returns empty bytes when the file can't be opened, so a missing log never equals the expected
// text.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(ErrorLog, FirstAndSecondEntryByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ErrorLog::caminhoPadrao(dir.path());
    // tick grows on each clock call, so the first entry is stamped 05:06:07 and the second
    // 05:06:08. This shows the clock is read once per entry.
    int tick = 0;
    const ErrorLog log(path, QStringLiteral("Audivane"),
                       [&] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7 + tick++)); });

    // The description holds "%" and "%s" to show they are written literally rather than treated as
    // format specifiers. 0 means success.
    ASSERT_EQ(log.GravaLogErro(QStringLiteral("Erro"), QString(), QStringLiteral("Falhou: 100% %s"),
                               QStringLiteral("EInOutError"), QString()),
              0);
    // The raw bytes include UTF-8 for "ã" and "ç". The empty user and process fields still get
    // their lines.
    const QByteArray first = "Korvane Sistemas - Audivane\r\n"
                             "Fone: +55 (11) 0000-0000 - E-mail: suporte@korvane.example\r\n"
                             "Rua das Antenas, 100 - Centro\r\n"
                             "CEP 00000-000 - S\xC3\xA3o Paulo - SP\r\n"
                             "==============================================================\r\n"
                             "\r\n"
                             "Data/Hora............: 04/03/2026 05:06:07\r\n"
                             "Tela...........: Erro\r\n"
                             "Usuario..........: \r\n"
                             "Tipo de Erro...........: EInOutError\r\n"
                             "Descri\xC3\xA7\xC3\xA3o..........: Falhou: 100% %s\r\n"
                             "Processo....: \r\n"
                             "\r\n";
    EXPECT_EQ(readAll(path), first);

    ASSERT_EQ(log.GravaLogErro(QStringLiteral("Audivane"), QStringLiteral("u"), QStringLiteral("d"),
                               QStringLiteral("t"), QStringLiteral("p")),
              0);
    // A later entry starts with dashes instead of repeating the header.
    const QByteArray second = "--------------------------------------------------------------\r\n"
                              "\r\n"
                              "Data/Hora............: 04/03/2026 05:06:08\r\n"
                              "Tela...........: Audivane\r\n"
                              "Usuario..........: u\r\n"
                              "Tipo de Erro...........: t\r\n"
                              "Descri\xC3\xA7\xC3\xA3o..........: d\r\n"
                              "Processo....: p\r\n"
                              "\r\n";
    EXPECT_EQ(readAll(path), first + second);
}

TEST(ErrorLog, UnwritableFolderGivesMinusOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A "folder" that is a plain file cannot hold the log, whoever runs the test.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Used as a folder, a plain file leaves no place to create the log, so the write returns -1.
    const ErrorLog log(ErrorLog::caminhoPadrao(plain.fileName()), QStringLiteral("Audivane"));
    EXPECT_EQ(log.GravaLogErro(QStringLiteral("Erro"), {}, {}, {}, {}), -1);
}

TEST(ErrorLog, FailingWriteGivesMinusOne) {
    // /dev/full exists and opens, and every write to it fails as on a full disk.
    const ErrorLog log(QStringLiteral("/dev/full"), QStringLiteral("Audivane"));
    EXPECT_EQ(log.GravaLogErro(QStringLiteral("Erro"), {}, {}, {}, {}), -1);
}

TEST(ErrorLog, DateReadsDayMonthYearWhateverTheLocale) {
    // Orders, separators, digits and clocks of other regions: none reaches the log.
    const QLocale antes;
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Japanese, QLocale::Japan),       QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Persian, QLocale::Iran),         QLocale(QLocale::Portuguese, QLocale::Brazil)};
    // These locales use other date orders, separators, digits (Arabic and Persian) and clocks. The
    // expected line has ASCII digits, day/month/year order and a 24-hour time for each of them.
    for (const QLocale& l : locales) {
        SCOPED_TRACE(l.name().toStdString());
        QLocale::setDefault(l);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = ErrorLog::caminhoPadrao(dir.path());
        const ErrorLog log(path, QStringLiteral("Audivane"),
                           [] { return QDateTime(QDate(2026, 3, 4), QTime(17, 6, 7)); });
        ASSERT_EQ(log.GravaLogErro(QStringLiteral("Erro"), {}, {}, {}, {}), 0);
        EXPECT_TRUE(readAll(path).contains("\r\nData/Hora............: 04/03/2026 17:06:07\r\n"))
            << readAll(path).toStdString();
    }
    QLocale::setDefault(antes);
}

TEST(ErrorLog, EchoSeesEveryEntryEvenWhenTheWriteFails) {
    // The echo runs even when the file write fails, so the entry is not lost from view.
    std::vector<ErrorLog::Entry> ecos;
    const ErrorLog log(
        QStringLiteral("/dev/full"), QStringLiteral("Audivane"),
        [] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)); },
        [&](const ErrorLog::Entry& e) { ecos.push_back(e); });
    EXPECT_EQ(log.GravaLogErro(QStringLiteral("Erro"), QStringLiteral("u"), QStringLiteral("d"),
                               QStringLiteral("t"), QStringLiteral("p")),
              -1);
    ASSERT_EQ(ecos.size(), 1u);
    // The echoed date uses the same format as the file.
    EXPECT_EQ(ecos[0].dataHora, QStringLiteral("31/12/2026 23:59:58"));
    EXPECT_EQ(ecos[0].tela, QStringLiteral("Erro"));
    EXPECT_EQ(ecos[0].usuario, QStringLiteral("u"));
    EXPECT_EQ(ecos[0].descricao, QStringLiteral("d"));
    EXPECT_EQ(ecos[0].tipoErro, QStringLiteral("t"));
    EXPECT_EQ(ecos[0].processo, QStringLiteral("p"));
}

TEST(ErrorLog, TextsFromElsewhereCannotBreakTheEntrysLines) {
    // A lone CR from a settings value, an escape sequence and a line separator from a server.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ErrorLog::caminhoPadrao(dir.path());
    std::vector<ErrorLog::Entry> ecos;
    const ErrorLog log(
        path, QStringLiteral("Audivane"), [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); },
        [&](const ErrorLog::Entry& e) { ecos.push_back(e); });
    // Each field carries a different control: CR in the screen, ESC in the user, and CRLF plus a
    // forged label and U+2028 in the description. The type carries C1 NEL U+0085 and the process a
    // lone LF.
    ASSERT_EQ(log.GravaLogErro(QStringLiteral("Erro\r"), QStringLiteral("u\x1b[2J"),
                               QStringLiteral("d\r\nTela...........: forjada") + QChar(0x2028),
                               QStringLiteral("t") + QChar(0x85), QStringLiteral("p\n")),
              0);
    const QByteArray file = readAll(path);
    EXPECT_TRUE(file.contains("Tela...........: Erro\\x0d\r\n"));
    EXPECT_TRUE(file.contains("Usuario..........: u\\x1b[2J\r\n"));
    EXPECT_TRUE(
        file.contains("Descri\xC3\xA7\xC3\xA3o..........: d\\x0d\\x0aTela...........: forjada\\u2028\r\n"));
    EXPECT_TRUE(file.contains("Tipo de Erro...........: t\\u0085\r\n"));
    EXPECT_TRUE(file.contains("Processo....: p\\x0a\r\n"));
    // Every CR and LF left in the file belongs to a CRLF that the log wrote itself, so none from
    // the fields got through.
    EXPECT_EQ(file.count("\r"), file.count("\r\n"));
    EXPECT_EQ(file.count("\n"), file.count("\r\n"));
    ASSERT_EQ(ecos.size(), 1u);
    // The echo receives the escaped text as well.
    EXPECT_EQ(ecos[0].descricao, QStringLiteral("d\\x0d\\x0aTela...........: forjada\\u2028"));
}

TEST(ErrorLog, EntriesFromSeveralThreadsStayWhole) {
    // Two logs on one file (the engine's and another part's), several threads each, long
    // descriptions: every entry comes out whole, and the echo sees them in the file's order.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ErrorLog::caminhoPadrao(dir.path());
    QStringList ecos; // written under the logs' lock
    auto eco = [&](const ErrorLog::Entry& e) {
        ecos << e.tela;
    };
    // Both logs share one path and one echo, so the echo order can be compared with the file
    // order.
    const ErrorLog log1(path, QStringLiteral("Audivane"), {}, eco);
    const ErrorLog log2(path, QStringLiteral("Audivane"), {}, eco);
    constexpr int threads = 8;
    constexpr int entries = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const ErrorLog& log = t % 2 == 0 ? log1 : log2;
            for (int i = 0; i < entries; ++i) {
                // n is unique per entry, so thread 3's entry 7 is "3007". It is put in every field
                // so that one entry's lines can be matched.
                const QString n = QString::number(t * 1000 + i);
                // A description of over 4000 characters makes each entry large enough for
                // interleaved writes to show.
                if (log.GravaLogErro(n, n, n + QString(4000, QLatin1Char('x')) + n, n, n) != 0)
                    ++failures;
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);

    const QList<QByteArray> lines = readAll(path).split('\n');
    // Splitting on '\n' leaves '\r' at each line's end. The header appears exactly once even with
    // two logs writing.
    EXPECT_EQ(lines.count("Korvane Sistemas - Audivane\r"), 1);
    QStringList telas;
    // The bound keeps lines[i + 5] in range. i is at least 1 at any "Tela" line because the header
    // comes first.
    for (qsizetype i = 0; i + 5 < lines.size(); ++i) {
        if (!lines[i].startsWith("Tela"))
            continue;
        // Takes the value after ": " and drops the trailing '\r'.
        const QByteArray n = lines[i].mid(lines[i].indexOf(": ") + 2).chopped(1);
        EXPECT_TRUE(lines[i - 1].startsWith("Data/Hora............: "));
        EXPECT_EQ(lines[i + 1], "Usuario..........: " + n + "\r");
        EXPECT_EQ(lines[i + 2], "Tipo de Erro...........: " + n + "\r");
        EXPECT_EQ(lines[i + 3], "Descri\xC3\xA7\xC3\xA3o..........: " + n + QByteArray(4000, 'x') + n + "\r");
        EXPECT_EQ(lines[i + 4], "Processo....: " + n + "\r");
        EXPECT_EQ(lines[i + 5], "\r");
        telas << QString::fromUtf8(n);
    }
    EXPECT_EQ(telas.size(), threads * entries);
    // Entries appear in the file in the same order the echo saw them.
    EXPECT_EQ(telas, ecos);
}
