// The recorder's window on the offscreen platform: navigation, the offline panel, the status
// line, the listening rules and the configuration area's heights.

#include "ui/TFrmPrincipal.h"
#include "FindChild.h"
#include "RecordingWindow.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumViews.h"
#include "widgets/ImageButton.h"
#include "widgets/LedLabel.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>

using ui::TFrmPrincipal;

namespace {

using Volumes = QList<QPair<quint32, float>>;

// Collects each emission of the spied signal as a (channel, volume) pair, reading the first
// argument as quint32 and the second as float, in the order emitted. An empty spy gives an empty
// list, so a test can compare the whole sequence, order included, with one QCOMPARE.
Volumes volumes(const QSignalSpy& spy) {
    Volumes v;
    for (const auto& args : spy) {
        v.append({args.at(0).value<quint32>(), args.at(1).toFloat()});
    }
    return v;
}

} // namespace

class TFrmPrincipalTest : public QObject {
    Q_OBJECT
private slots:
    void componentesTemSeusNomes();
    void navegacao_data();
    void navegacao();
    void painelOffline_data();
    void painelOffline();
    void mostraStatus_data();
    void mostraStatus();
    void regrasDeVolume_data();
    void regrasDeVolume();
    void alturas_data();
    void alturas();
    void adicionaLog_data();
    void adicionaLog();
    void paineisAlternados();
    void atalhoDoProgramador_data();
    void atalhoDoProgramador();
    void fecharDuranteGravacao_data();
    void fecharDuranteGravacao();
    void spectrumNoDisplay_data();
    void spectrumNoDisplay();
};

// Every name in the list must resolve to a QWidget child. QVERIFY2 reports the name that failed,
// so a renamed or missing control is pointed out directly.
void TFrmPrincipalTest::componentesTemSeusNomes() {
    TFrmPrincipal w;
    for (const char* nome : {"Skin",
                             "imgRodape",
                             "ImgLogo",
                             "LabelNomeStreaming",
                             "BVoltarStreaming",
                             "BAvancarStreaming",
                             "BSomAtivo",
                             "BSomDesativo",
                             "tbVolume",
                             "BSobre",
                             "PDisplay",
                             "PSobre",
                             "pnStreamingOffLine",
                             "LFormato",
                             "LabelStatus",
                             "BAtivar",
                             "BDesativar",
                             "BConfigArq",
                             "BRetrairArea1",
                             "BRetrairArea2",
                             "JvImage1",
                             "BOcultar",
                             "BSair",
                             "JvLabel1",
                             "ScrollBoxConfig",
                             "PFormatos",
                             "pnDebugProgramacao",
                             "pnDEBUG",
                             "mLog",
                             "lblNecessarioPararGravacaoFinalizarSistema"}) {
        QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(nome)) != nullptr, nome);
    }
    QCOMPARE(w.width(), TFrmPrincipal::kLargura);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    // The hidden message labels stay outside the client area.
    QVERIFY(filho<QWidget>(w, "lblNecessarioPararGravacaoFinalizarSistema")->x() >= w.width());
}

// Each row gives a station count, a click sequence, the expected current index and whether the
// back and next buttons end up enabled. Clicks beyond either end leave the index clamped: with
// three stations, ">>>>" ends on 2 with next disabled, and "<<" from the start stays on 0.
void TFrmPrincipalTest::navegacao_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("cliques"); // '<' previous, '>' next
    QTest::addColumn<int>("registro");
    QTest::addColumn<bool>("voltar");
    QTest::addColumn<bool>("avancar");
    // With one station both buttons are disabled from the start, and a next click leaves the index
    // at 0.
    QTest::newRow("one station") << 1 << "" << 0 << false << false;
    QTest::newRow("one station, next") << 1 << ">" << 0 << false << false;
    QTest::newRow("first of three") << 3 << "" << 0 << false << true;
    QTest::newRow("middle") << 3 << ">" << 1 << true << true;
    QTest::newRow("last") << 3 << ">>" << 2 << true << false;
    QTest::newRow("past the end") << 3 << ">>>>" << 2 << true << false;
    QTest::newRow("back to the first") << 3 << ">><<" << 0 << false << true;
    QTest::newRow("before the first") << 3 << "<<" << 0 << false << true;
}

void TFrmPrincipalTest::navegacao() {
    QFETCH(int, total);
    QFETCH(QString, cliques);
    QFETCH(int, registro);
    QFETCH(bool, voltar);
    QFETCH(bool, avancar);
    TFrmPrincipal w;
    // The spy exists before setEstacoes. In rows with no clicks, the only emission that the check
    // against last() can read is the one from loading the stations.
    QSignalSpy indice(&w, &TFrmPrincipal::indiceStreamingAlterado);
    w.setEstacoes(testStations(total));
    // Any character other than '<' clicks the next button.
    for (QChar c : cliques) {
        QTest::mouseClick(filho<QWidget>(w, c == u'<' ? "BVoltarStreaming" : "BAvancarStreaming"),
                          Qt::LeftButton);
    }
    QCOMPARE(w.registroAtual(), registro);
    QCOMPARE(w.IndiceStreamingAtual(), registro);
    QCOMPARE(filho<QWidget>(w, "BVoltarStreaming")->isEnabled(), voltar);
    QCOMPARE(filho<QWidget>(w, "BAvancarStreaming")->isEnabled(), avancar);
    // The name label must follow the index. For example, the last of three stations reads "RADIO
    // 2".
    QCOMPARE(filho<widgets::LedLabel>(w, "LabelNomeStreaming")->text(),
             QStringLiteral("RADIO %1").arg(registro));
    // Only the last emitted index is checked, not how many emissions there were, because a clamped
    // click may add none.
    QCOMPARE(indice.last().at(0).toInt(), registro);
}

// Volume pairs are (channel, volume). In these rows, stations 0 and 1 use channels 100 and 101,
// and the slider's 50 becomes 0.5.
void TFrmPrincipalTest::painelOffline_data() {
    QTest::addColumn<QList<bool>>("conectadas");
    QTest::addColumn<int>("cliquesAvancar");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("formato");
    QTest::addColumn<Volumes>("volumesAoMudar");
    // Station 0 heard at the slider's 50; moving to an offline one silences it.
    QTest::newRow("to an offline station")
        << QList<bool>{true, false} << 1 << true << "" << Volumes{{100, 0.0F}};
    // Order matters: the previous station is silenced first, then the new connected one is set to
    // the slider's volume.
    QTest::newRow("to a connected station") << QList<bool>{true, true} << 1 << false
                                            << "MP3: 128 kbps 44100 Hz " << Volumes{{100, 0.0F}, {101, 0.5F}};
    // The one heard before was offline too: nothing to silence.
    QTest::newRow("offline to offline") << QList<bool>{false, false} << 1 << true << "" << Volumes{};
    // With no click, the volume list is never compared.
    QTest::newRow("stays on a connected one")
        << QList<bool>{true} << 0 << false << "MP3: 128 kbps 44100 Hz " << Volumes{};
}

void TFrmPrincipalTest::painelOffline() {
    QFETCH(QList<bool>, conectadas);
    QFETCH(int, cliquesAvancar);
    QFETCH(bool, offline);
    QFETCH(QString, formato);
    QFETCH(Volumes, volumesAoMudar);
    TFrmPrincipal w;
    startRecording(w, testStations(static_cast<int>(conectadas.size())), conectadas);
    // The spy is attached after startRecording, so only volumes sent by the clicks are collected.
    QSignalSpy volume(&w, &TFrmPrincipal::volumeCanal);
    for (int i = 0; i < cliquesAvancar; ++i) {
        w.BAvancarStreamingClick();
    }
    // The offline panel and the spectrum box are expected to be mutually exclusive in every row.
    QCOMPARE(!filho<QWidget>(w, "pnStreamingOffLine")->isHidden(), offline);
    QCOMPARE(!filho<QWidget>(w, "pnSpectrumPBox")->isHidden(), !offline);
    QCOMPARE(filho<widgets::LedLabel>(w, "LFormato")->text(), formato);
    if (cliquesAvancar > 0) {
        QCOMPARE(volumes(volume), volumesAoMudar);
    }
    // Stopping takes the panel away.
    w.setGravando(false);
    // Stopping the recording must hide the panel and clear the format text, whichever row ran.
    QVERIFY(filho<QWidget>(w, "pnStreamingOffLine")->isHidden());
    QVERIFY(filho<widgets::LedLabel>(w, "LFormato")->text().isEmpty());
}

// The shown text is upper-cased with accents removed. A scrolling line gets 42 leading spaces and
// a 300 ms interval, while a still line has interval 0.
void TFrmPrincipalTest::mostraStatus_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("rolar");
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<int>("intervalo");
    QTest::newRow("accents, scrolling")
        << "Gravação iniciada às 10:00" << true << QString(42, u' ') + "GRAVACAO INICIADA AS 10:00" << 300;
    QTest::newRow("accents, still") << "conexão perdida" << false << "CONEXAO PERDIDA" << 0;
    QTest::newRow("empty blanks the line") << "" << false << "" << 0;
}

void TFrmPrincipalTest::mostraStatus() {
    QFETCH(QString, texto);
    QFETCH(bool, rolar);
    QFETCH(QString, mostrado);
    QFETCH(int, intervalo);
    TFrmPrincipal w;
    auto* status = filho<widgets::LedLabel>(w, "LabelStatus");
    // Start from a scrolling line, so that a still one must stop it.
    w.MostraStatus(QStringLiteral("antes"), true);
    w.MostraStatus(texto, rolar);
    QCOMPARE(status->text(), mostrado);
    QCOMPARE(status->scrollInterval(), intervalo);
    if (rolar) {
        // At its first step the scrolling line is still blank.
        QCOMPARE(status->displayedText(), QString(41, u' '));
    } else {
        // A still line is centred in the 41-character display, and an odd remainder puts the extra
        // space on the right. For "CONEXAO PERDIDA" (15 chars), pad is 26, giving 13 spaces on
        // each side. The empty text gives 20 spaces on the left and 21 on the right.
        const qsizetype pad = 41 - mostrado.size();
        QCOMPARE(status->displayedText(), QString(pad / 2, u' ') + mostrado + QString(pad - pad / 2, u' '));
    }
}

// Steps are separated by spaces. "switch" clicks whichever mute image is visible, and "sliderN"
// sets the slider to N.
void TFrmPrincipalTest::regrasDeVolume_data() {
    QTest::addColumn<QString>("acao"); // "switch" or "slider N"
    QTest::addColumn<bool>("offline");
    QTest::addColumn<Volumes>("esperados");
    QTest::addColumn<bool>("somAtivo");
    QTest::addColumn<bool>("imagemAtivo");
    // Three stations, station 1 shown; the switch starts on, the slider at 50.
    QTest::newRow("switch off mutes the shown one")
        << "switch" << false << Volumes{{101, 0.0F}} << false << false;
    // Switching back on silences the other stations (100, then 102) before restoring the shown
    // station 101 to the slider's 0.5.
    QTest::newRow("switch off and on")
        << "switch switch" << false << Volumes{{101, 0.0F}, {100, 0.0F}, {102, 0.0F}, {101, 0.5F}} << true
        << true;
    // When station 1 is offline, switching back on emits no volumes, yet the switch state and
    // image still return to on.
    QTest::newRow("switch on with the offline panel changes nothing")
        << "switch switch" << true << Volumes{{101, 0.0F}} << true << true;
    QTest::newRow("slider to 80") << "slider80" << false << Volumes{{101, 0.8F}} << true << true;
    // The slider at 0 leaves the switch on but shows the off image.
    QTest::newRow("slider to 0 shows the off image")
        << "slider0" << false << Volumes{{101, 0.0F}} << true << false;
    // With the switch off, moving the slider still sends 0.3 to channel 101. The image returns to
    // on while SomAtivo stays off.
    QTest::newRow("slider up with the switch off")
        << "switch slider30" << false << Volumes{{101, 0.0F}, {101, 0.3F}} << false << true;
}

void TFrmPrincipalTest::regrasDeVolume() {
    QFETCH(QString, acao);
    QFETCH(bool, offline);
    QFETCH(Volumes, esperados);
    QFETCH(bool, somAtivo);
    QFETCH(bool, imagemAtivo);
    TFrmPrincipal w;
    // Whether station 1 is connected depends on the row. The spy is created only after the move to
    // station 1, so that move's own volumes are not counted.
    startRecording(w, testStations(3), {true, !offline, true});
    w.BAvancarStreamingClick();
    QSignalSpy volume(&w, &TFrmPrincipal::volumeCanal);
    for (const QString& passo : acao.split(u' ')) {
        if (passo == QLatin1String("switch")) {
            // SomAtivo() == 1 selects the image that is currently visible, which is the only one a
            // user could click.
            auto* visivel = filho<QWidget>(w, w.SomAtivo() == 1 ? "BSomAtivo" : "BSomDesativo");
            QTest::mouseClick(visivel, Qt::LeftButton);
        } else {
            // mid(6) drops the "slider" prefix, leaving the number.
            filho<QSlider>(w, "tbVolume")->setValue(passo.mid(6).toInt());
        }
    }
    QCOMPARE(volumes(volume), esperados);
    QCOMPARE(w.SomAtivo() == 1, somAtivo);
    // The two images must always be in opposite states, so exactly one of them shows.
    QCOMPARE(!filho<QWidget>(w, "BSomAtivo")->isHidden(), imagemAtivo);
    QCOMPARE(filho<QWidget>(w, "BSomDesativo")->isHidden(), imagemAtivo);
}

// The window opens at 555. One click retracts it to 275 in 25 recorded heights, and a second click
// expands it back to 555 in a single step. In diagnostic mode the window is at 770 and the click
// changes nothing.
void TFrmPrincipalTest::alturas_data() {
    QTest::addColumn<bool>("diagnostico");
    QTest::addColumn<int>("cliques");
    QTest::addColumn<int>("altura");
    QTest::addColumn<int>("passos"); // heights the last click passed through
    QTest::addColumn<int>("configAberta");
    // 25 steps: 24 of 12 px, from 555 down to 279, then the final 275.
    QTest::newRow("retract") << false << 1 << 275 << 25 << 0;
    QTest::newRow("retract, then expand") << false << 2 << 555 << 1 << 1;
    QTest::newRow("diagnostic height: no-op") << true << 1 << 770 << 0 << 0;
}

void TFrmPrincipalTest::alturas() {
    QFETCH(bool, diagnostico);
    QFETCH(int, cliques);
    QFETCH(int, altura);
    QFETCH(int, passos);
    QFETCH(int, configAberta);
    TFrmPrincipal w(diagnostico);
    w.show();
    for (int i = 0; i < cliques; ++i) {
        QTest::mouseClick(filho<QWidget>(w, "BConfigArq"), Qt::LeftButton);
    }
    QCOMPARE(w.height(), altura);
    QCOMPARE(w.ConfigAberta(), configAberta);
    // The footer image stays hidden in every row.
    QVERIFY(filho<QWidget>(w, "imgRodape")->isHidden());
    // A row with no recorded steps has no height list to check.
    if (passos == 0) {
        return;
    }
    const auto& h = w.alturasRetracao();
    QCOMPARE(static_cast<int>(h.size()), passos);
    if (passos > 1) {
        // 24 steps of 12 px from 555 to 279, then 275.
        for (int i = 0; i < 24; ++i) {
            // Step i is 555 - 12i, so i = 23 gives the last stepped height, 279.
            QCOMPARE(h[static_cast<std::size_t>(i)], 555 - 12 * i);
        }
    }
    // Whatever the path, the last recorded height is the final window height.
    QCOMPARE(h.back(), altura);
}

// In diagnostic mode, each text is appended with a "> " prefix and a newline, and an empty text
// still writes "> \n". Outside diagnostic mode the log stays empty.
void TFrmPrincipalTest::adicionaLog_data() {
    QTest::addColumn<bool>("diagnostico");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("log");
    QTest::newRow("not in diagnostic mode") << false << "linha"
                                            << "";
    QTest::newRow("a line and an empty one") << true << "linha"
                                             << "> linha\n";
    QTest::newRow("an empty text") << true << ""
                                   << "> \n";
}

void TFrmPrincipalTest::adicionaLog() {
    QFETCH(bool, diagnostico);
    QFETCH(QString, texto);
    QFETCH(QString, log);
    TFrmPrincipal w(diagnostico);
    w.AdicionaLog(texto);
    QCOMPARE(filho<QPlainTextEdit>(w, "mLog")->toPlainText(), log);
    // The debug panel is visible exactly when the window was built for diagnostics.
    QCOMPARE(!filho<QWidget>(w, "pnDEBUG")->isHidden(), diagnostico);
}

// Each BSobre click swaps the about panel and the display, so three clicks give shown, hidden,
// shown. The format tips close either from their own back button or from the configuration toggle.
void TFrmPrincipalTest::paineisAlternados() {
    TFrmPrincipal w;
    auto* display = filho<QWidget>(w, "PDisplay");
    auto* sobre = filho<QWidget>(w, "PSobre");
    auto* formatos = filho<QWidget>(w, "PFormatos");
    // Exactly one of the display and the about panel shows.
    for (bool sobreVisivel : {true, false, true}) {
        QTest::mouseClick(filho<QWidget>(w, "BSobre"), Qt::LeftButton);
        QCOMPARE(!sobre->isHidden(), sobreVisivel);
        QCOMPARE(display->isHidden(), sobreVisivel);
    }
    // The tips are opened through the slot directly, not by a click.
    w.BDicasFormatoClick();
    QVERIFY(!formatos->isHidden());
    QTest::mouseClick(filho<QWidget>(w, "BVoltarDicasFormatos"), Qt::LeftButton);
    QVERIFY(formatos->isHidden());
    // The configuration toggle hides the tips too.
    w.BDicasFormatoClick();
    QTest::mouseClick(filho<QWidget>(w, "BConfigArq"), Qt::LeftButton);
    QVERIFY(formatos->isHidden());
}

// Only Ctrl+Shift+D with the configuration area open shows the panel. Extra modifiers such as Alt
// do not prevent it, but Ctrl alone or another letter does.
void TFrmPrincipalTest::atalhoDoProgramador_data() {
    QTest::addColumn<bool>("configAberta");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<bool>("mostrado");
    // The modifiers are stored as an int so they fit a data column. They are cast back to
    // Qt::KeyboardModifiers when sent.
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+Shift+D, area open") << true << int(Qt::Key_D) << ctrlShift << true;
    QTest::newRow("with Alt as well") << true << int(Qt::Key_D) << (ctrlShift | int(Qt::AltModifier)) << true;
    QTest::newRow("area closed") << false << int(Qt::Key_D) << ctrlShift << false;
    QTest::newRow("Ctrl only") << true << int(Qt::Key_D) << int(Qt::ControlModifier) << false;
    QTest::newRow("another letter") << true << int(Qt::Key_E) << ctrlShift << false;
}

void TFrmPrincipalTest::atalhoDoProgramador() {
    QFETCH(bool, configAberta);
    QFETCH(int, tecla);
    QFETCH(int, modificadores);
    QFETCH(bool, mostrado);
    TFrmPrincipal w;
    w.show();
    // Closed at 275; open again at 555.
    w.BConfigArqClick();
    // A second toggle reopens the area, so ConfigAberta is 1 for those rows.
    if (configAberta) {
        w.BConfigArqClick();
    }
    QCOMPARE(w.ConfigAberta(), configAberta ? 1 : 0);
    // The key goes to a control inside the window: the window sees it first.
    QTest::keyClick(filho<QWidget>(w, "tbVolume"), static_cast<Qt::Key>(tecla),
                    static_cast<Qt::KeyboardModifiers>(modificadores));
    auto* painel = filho<QWidget>(w, "pnDebugProgramacao");
    QCOMPARE(!painel->isHidden(), mostrado);
    if (mostrado) {
        const auto* grade = filho<QTableView>(w, "GridGravando");
        // Expected widths for the ten columns of the recording grid, in column order.
        const int larguras[] = {68, 73, 87, 65, 42, 65, 148, 250, 120, 120};
        for (int c = 0; c < 10; ++c) {
            QCOMPARE(grade->columnWidth(c), larguras[c]);
        }
        // Expanding the window again hides it.
        w.BConfigArqClick();
        // Two toggles close and reopen the area. Reopening is what must hide the panel.
        w.BConfigArqClick();
        QVERIFY(painel->isHidden());
    }
}

// While recording, the exit button must refuse to close and show its message; once stopped, the
// window closes with no message box.
void TFrmPrincipalTest::fecharDuranteGravacao_data() {
    QTest::addColumn<bool>("gravando");
    QTest::addColumn<bool>("fechada");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("recording: refused with its message")
        << true << false << QStringLiteral("É necessario parar a gravação para finalizar o sistema");
    QTest::newRow("stopped: closes") << false << true << QString();
}

void TFrmPrincipalTest::fecharDuranteGravacao() {
    QFETCH(bool, gravando);
    QFETCH(bool, fechada);
    QFETCH(QString, mensagem);
    TFrmPrincipal w;
    w.show();
    w.setGravando(gravando);
    // Answer the message box as soon as it is open.
    QString vista;
    // The message box blocks the click inside its own modal loop. This repeating timer still fires
    // there, reads the box's text and accepts it, so the test does not hang.
    QTimer resposta;
    connect(&resposta, &QTimer::timeout, &w, [&] {
        // Ticks where no modal widget is open, or where it is not a QMessageBox, do nothing.
        if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            vista = caixa->text();
            caixa->accept();
        }
    });
    // Started before the click because the click does not return until the box is closed.
    resposta.start(10);
    QTest::mouseClick(filho<QWidget>(w, "BSair"), Qt::LeftButton);
    // When no box appears, the captured text stays empty and matches the empty expected message.
    QCOMPARE(!w.isVisible(), fechada);
    QCOMPARE(vista, mensagem);
}

// Drawing depends on the window state: only a shown window runs the spectrum timer and paints.
void TFrmPrincipalTest::spectrumNoDisplay_data() {
    QTest::addColumn<QString>("janela"); // shown, hidden or minimised
    QTest::addColumn<bool>("desenha");
    QTest::newRow("shown") << "shown" << true;
    QTest::newRow("hidden") << "hidden" << false;
    QTest::newRow("minimised") << "minimised" << false;
}

void TFrmPrincipalTest::spectrumNoDisplay() {
    QFETCH(QString, janela);
    QFETCH(bool, desenha);
    TFrmPrincipal w;
    startRecording(w, 2);
    auto& spectrum = w.spectrum();
    // The spectrum timer is enabled by the recording even before the window state is set.
    QVERIFY(w.visoes().timerSpectrumEnabled());
    QList<quint32> pedidos;
    // The source records each channel the spectrum asks for into pedidos, so the test can see
    // which channels were read.
    spectrum.setFonteFFT(fullHeightSource(pedidos));
    showAs(w, janela);
    // Being enabled is not enough: the timer is only active when the window is shown.
    QCOMPARE(w.visoes().TimerSpectrum().isActive(), desenha);
    w.BAvancarStreamingClick();
    // The handler is called directly, so the test checks the drawing decision itself, independent
    // of timer ticks. After the move to station 1, a drawing request asks for channel 101.
    spectrum.TimerSpectrumTimer();
    QCOMPARE(pedidos, desenha ? QList<quint32>{101} : QList<quint32>{});
    // A full-height bar 0 at x 1 reaches row 2 when drawn.
    QCOMPARE(spectrum.quadro().pixelColor(1, 10) != QColor(Qt::black), desenha);
    w.setGravando(false);
    // Stopping the recording stops the timer in every window state.
    QVERIFY(!w.visoes().TimerSpectrum().isActive());
}

// QTEST_MAIN provides main(), which runs each private slot, and for slots with a _data companion
// runs them once per row.
QTEST_MAIN(TFrmPrincipalTest)
#include "TFrmPrincipalTest.moc"
