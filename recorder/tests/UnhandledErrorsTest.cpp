// What escapes an event handler of the window's application reaches "Erros.log" with the screen
// "Audivane", its message and type, and the program goes on handling events.

#include "UnhandledErrors.h"

#include "common/ErrorLog.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class UnhandledErrorsTest : public QObject {
    Q_OBJECT
private slots:
    // Row 0 throws a std::runtime_error carrying a message; row 1 throws the int 7, so only its
    // type can be checked in the log.
    void thrownFromAHandlerIsLoggedAndTheLoopGoesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("descricao");
        QTest::addColumn<QString>("tipo");
        QTest::newRow("standard exception")
            << 0 << QStringLiteral("falha no tratador") << QStringLiteral("std::runtime_error");
        QTest::newRow("an int") << 1 << QString() << QStringLiteral("int");
    }
    void thrownFromAHandlerIsLoggedAndTheLoopGoesOn() {
        QFETCH(int, kind);
        QFETCH(QString, descricao);
        QFETCH(QString, tipo);
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        const common::ErrorLog log(common::ErrorLog::caminhoPadrao(pasta.path()), QStringLiteral("Audivane"));
        // The error log and this handler live through the event-loop run below, which is where the
        // throw happens.
        const recorder::LastResort ultimoRecurso(log);

        bool seguiu = false;
        QTimer::singleShot(0, qApp, [kind] {
            if (kind == 0)
                throw std::runtime_error("falha no tratador");
            throw 7;
        });
        // This timer is queued after the throwing one. QTRY_VERIFY keeps the event loop running
        // until it fires, which shows that event handling went on after the escape.
        QTimer::singleShot(0, qApp, [&seguiu] { seguiu = true; });
        QTRY_VERIFY(seguiu);

        QFile arquivo(log.path());
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(arquivo.readAll());
        QVERIFY2(texto.contains(QStringLiteral("Audivane")), qPrintable(texto));
        QVERIFY2(texto.contains(tipo), qPrintable(texto));
        if (!descricao.isEmpty())
            QVERIFY2(texto.contains(descricao), qPrintable(texto));
    }
};

int main(int argc, char* argv[]) {
    // The guarded application is built before qExec, so the tests' timers are handled through its
    // event loop.
    recorder::GuardedApplication<QApplication> app(argc, argv);
    UnhandledErrorsTest teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "UnhandledErrorsTest.moc"
