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
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(ErrorLog, FirstAndSecondEntryByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ErrorLog::caminhoPadrao(dir.path());
    int tick = 0;
    const ErrorLog log(
        path, QStringLiteral("Audivane"),
        [&] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7 + tick++)); },
        QLocale(QLocale::Portuguese, QLocale::Brazil));

    ASSERT_EQ(log.GravaLogErro(QStringLiteral("Erro"), QString(), QStringLiteral("Falhou: 100% %s"),
                               QStringLiteral("EInOutError"), QString()),
              0);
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
    const ErrorLog log(ErrorLog::caminhoPadrao(plain.fileName()), QStringLiteral("Audivane"));
    EXPECT_EQ(log.GravaLogErro(QStringLiteral("Erro"), {}, {}, {}, {}), -1);
}

TEST(ErrorLog, FailingWriteGivesMinusOne) {
    // /dev/full exists and opens, and every write to it fails as on a full disk.
    const ErrorLog log(QStringLiteral("/dev/full"), QStringLiteral("Audivane"));
    EXPECT_EQ(log.GravaLogErro(QStringLiteral("Erro"), {}, {}, {}, {}), -1);
}

TEST(ErrorLog, EntriesFromSeveralThreadsStayWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ErrorLog::caminhoPadrao(dir.path());
    const ErrorLog log(path, QStringLiteral("Audivane"));
    constexpr int threads = 4;
    constexpr int entries = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < entries; ++i) {
                const QString n = QString::number(t);
                if (log.GravaLogErro(n, n, n, n, n) != 0)
                    ++failures;
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);

    const QList<QByteArray> lines = readAll(path).split('\n');
    EXPECT_EQ(lines.count("Korvane Sistemas - Audivane\r"), 1);
    int whole = 0;
    for (qsizetype i = 0; i + 5 < lines.size(); ++i) {
        if (!lines[i].startsWith("Tela"))
            continue;
        const QByteArray n = lines[i].mid(lines[i].indexOf(": ") + 2);
        EXPECT_EQ(lines[i + 1], "Usuario..........: " + n);
        EXPECT_EQ(lines[i + 4], "Processo....: " + n);
        ++whole;
    }
    EXPECT_EQ(whole, threads * entries);
}
