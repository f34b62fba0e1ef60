// The recorder window's smaller parts on the offscreen platform: the read-outs, the format tips,
// the tray icon and the diagnostic mode's detection.

#include "FindChild.h"
#include "ui/DiagnosticMode.h"
#include "ui/FormatTips.h"
#include "ui/ReadoutPanel.h"
#include "ui/TFrmPrincipal.h"
#include "ui/TrayIcon.h"
#include "widgets/LedLabel.h"

#include <QMenu>
#include <QProgressBar>
#include <QTest>

using ui::TFrmPrincipal;

namespace {} // namespace

// Qt Test runs each private slot below as a test function. A slot named X_data supplies rows, and
// X then runs once for each row, reading that row's columns by name with QFETCH.
class WindowPanelsTest : public QObject {
    Q_OBJECT
private slots:
    void leiturasDeDisco_data();
    void leiturasDeDisco();
    void leiturasDeContagem();
    void dicasDeFormato_data();
    void dicasDeFormato();
    void quadrosDaBandeja_data();
    void quadrosDaBandeja();
    void menuDaBandeja();
    void modoDiagnostico_data();
    void modoDiagnostico();
};

// Each row gives free and total megabytes, the percentage passed in, and the three texts expected
// back. Occupied is total minus free: in the first row 476940 − 205081 = 271859 MB. The percentage
// is an argument, not derived here, so each row picks a value that agrees with its sizes.
void WindowPanelsTest::leiturasDeDisco_data() {
    QTest::addColumn<int>("livre");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("percentual");
    QTest::addColumn<QString>("ocupado");
    QTest::addColumn<QString>("livreTexto");
    QTest::addColumn<QString>("barra");
    QTest::newRow("a half-full drive") << 205081 << 476940 << 57 << "271859 MB"
                                       << "205081 MB"
                                       << "Espaço ocupado: 57%";
    // Free equal to total: 0 MB occupied at 0%.
    QTest::newRow("an empty drive") << 1000 << 1000 << 0 << "0 MB"
                                    << "1000 MB"
                                    << "Espaço ocupado: 0%";
    // Nothing free: occupied equals the whole 2048 MB at 100%.
    QTest::newRow("a full drive") << 0 << 2048 << 100 << "2048 MB"
                                  << "0 MB"
                                  << "Espaço ocupado: 100%";
}

// Each row builds a fresh window, so no reading from an earlier row carries over. A single
// leituraDisco call must update both LED labels and the bar's value and caption.
void WindowPanelsTest::leiturasDeDisco() {
    QFETCH(int, livre);
    QFETCH(int, total);
    QFETCH(int, percentual);
    QFETCH(QString, ocupado);
    QFETCH(QString, livreTexto);
    QFETCH(QString, barra);
    TFrmPrincipal w;
    auto* bar = filho<QProgressBar>(w, "BarraProgressoEspaco");
    // Before any reading, the caption carries no percentage.
    QCOMPARE(bar->text(), QStringLiteral("Espaço ocupado"));
    w.leituras().leituraDisco(livre, total, percentual);
    QCOMPARE(filho<widgets::LedLabel>(w, "LOcupado")->text(), ocupado);
    QCOMPARE(filho<widgets::LedLabel>(w, "LLivre")->text(), livreTexto);
    QCOMPARE(bar->value(), percentual);
    QCOMPARE(bar->text(), barra);
}

// The counters start at "00" and "00:00:00". leituraContagem shows the strings it is given exactly
// as they are.
void WindowPanelsTest::leiturasDeContagem() {
    TFrmPrincipal w;
    auto* dias = filho<widgets::LedLabel>(w, "LDias");
    auto* tempo = filho<widgets::LedLabel>(w, "LTempo");
    QCOMPARE(dias->text(), QStringLiteral("00"));
    QCOMPARE(tempo->text(), QStringLiteral("00:00:00"));
    w.leituras().leituraContagem(QStringLiteral("01"), QStringLiteral("00:00:05"));
    QCOMPARE(dias->text(), QStringLiteral("01"));
    QCOMPARE(tempo->text(), QStringLiteral("00:00:05"));
}

// Rows index into the format tip lines: the first line, the first stereo line (6), the first
// three-digit bitrate (9), and the last (15).
void WindowPanelsTest::dicasDeFormato_data() {
    QTest::addColumn<int>("linha");
    QTest::addColumn<QString>("texto");
    QTest::newRow("first") << 0 << "16  kbps  22050 Hz  Mono    -  5  GB / Mês";
    QTest::newRow("first stereo") << 6 << "64  kbps  22050 Hz  Stereo  -  20 GB / Mês";
    QTest::newRow("three-digit rate") << 9 << "112 kbps  32000 Hz  Stereo  -  35 GB / Mês";
    QTest::newRow("last") << 15 << "320 kbps  44100 Hz  Stereo  -  95 GB / Mês";
}

void WindowPanelsTest::dicasDeFormato() {
    QFETCH(int, linha);
    QFETCH(QString, texto);
    const QStringList linhas = ui::FormatTips::linhas();
    // There are exactly sixteen lines, so index 15 is the last.
    QCOMPARE(linhas.size(), 16);
    QCOMPARE(linhas.at(linha), texto);
    // Fixed-width fields: every line is as long as the first.
    for (const QString& l : linhas) {
        QCOMPARE(l.size(), linhas.first().size());
    }
}

// With every station connected, the animation cycles four frames, so nine ticks show 1,2,3,4 twice
// and then 1. With one station reconnecting, a fifth frame joins the cycle, so nine ticks show 1
// to 5 and then 1 to 4.
void WindowPanelsTest::quadrosDaBandeja_data() {
    QTest::addColumn<bool>("conectados");
    QTest::addColumn<QList<int>>("quadros");
    QTest::newRow("all connected: four frames") << true << QList<int>{1, 2, 3, 4, 1, 2, 3, 4, 1};
    QTest::newRow("reconnecting: five, the fault frame last")
        << false << QList<int>{1, 2, 3, 4, 5, 1, 2, 3, 4};
}

void WindowPanelsTest::quadrosDaBandeja() {
    QFETCH(bool, conectados);
    QFETCH(QList<int>, quadros);
    TFrmPrincipal w;
    auto& bandeja = w.bandeja();
    // The connection source is replaced by a lambda returning the row's fixed flag, so the frame
    // sequence depends on that flag alone.
    bandeja.setFonteConectados([conectados] { return conectados; });
    w.setGravando(true);
    QList<int> vistos;
    for (qsizetype i = 0; i < quadros.size(); ++i) {
        // Called directly, so each call is exactly one tick and the test never waits on a real
        // timer.
        bandeja.TimerIconeTimer();
        vistos << bandeja.quadroMostrado();
    }
    QCOMPARE(vistos, quadros);
    // Stopping puts the first frame back.
    w.setGravando(false);
    QCOMPARE(bandeja.quadroMostrado(), 1);
}

void WindowPanelsTest::menuDaBandeja() {
    TFrmPrincipal w;
    QMenu& menu = w.bandeja().menu();
    auto* gravar = menu.findChild<QAction*>(QStringLiteral("MenuAtivar_Desativar"));
    auto* ocultar = menu.findChild<QAction*>(QStringLiteral("MenuOcultar_Restaurar"));
    QVERIFY(gravar != nullptr && ocultar != nullptr);
    QCOMPARE(gravar->text(), QStringLiteral("Gravar"));
    // While busy, the record action is disabled. Clearing busy re-enables it, and since recording
    // is now on it reads "Parar".
    w.setOcupado(true);
    QVERIFY(!gravar->isEnabled());
    w.setGravando(true);
    w.setOcupado(false);
    QVERIFY(gravar->isEnabled());
    QCOMPARE(gravar->text(), QStringLiteral("Parar"));
    // The hide/restore caption follows the window as the menu opens.
    const QList<std::pair<bool, QString>> casos{{true, QStringLiteral("Ocultar")},
                                                {false, QStringLiteral("Restaurar")}};
    for (const auto& [visivel, legenda] : casos) {
        w.setVisible(visivel);
        // The caption is refreshed when the menu is about to show, so the signal is emitted by
        // hand instead of opening the menu.
        emit menu.aboutToShow();
        QCOMPARE(ocultar->text(), legenda);
    }
    // A left click toggles the window.
    w.bandeja().alternaJanela();
    // The last case left the window hidden, so the first toggle shows it.
    QVERIFY(w.isVisible());
    w.bandeja().alternaJanela();
    QVERIFY(!w.isVisible());
}

// Rows are status text in the Name/TracerPid/Uid line form. tracerPid returns the number after
// "TracerPid:", or 0 when that line is missing or its value is not a number.
void WindowPanelsTest::modoDiagnostico_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("no tracer") << QByteArray("Name:\tAudivane\nTracerPid:\t0\nUid:\t0\n") << qint64(0);
    QTest::newRow("under a debugger")
        << QByteArray("Name:\tAudivane\nTracerPid:\t4242\nUid:\t0\n") << qint64(4242);
    QTest::newRow("no such line") << QByteArray("Name:\tAudivane\n") << qint64(0);
    QTest::newRow("not a number") << QByteArray("TracerPid:\tx\n") << qint64(0);
}

void WindowPanelsTest::modoDiagnostico() {
    QFETCH(QByteArray, status);
    QFETCH(qint64, pid);
    // The parser is fed these bytes directly, so no debugger has to be attached for the non-zero
    // case.
    QCOMPARE(ui::tracerPid(status), pid);
}

QTEST_MAIN(WindowPanelsTest)
#include "WindowPanelsTest.moc"
