// The recorder window's remaining views on the offscreen platform: the switch between the 2-D
// and 3-D spectrum, the 3-D view's rows from a known FFT, no drawing while the window is not
// shown, the colour panel saving into the settings file, the about panel's scroll and footer
// link, and the diagnostic panel's "delete every file" and the copy mode's "Salvar" reaching the
// engine.

#include "FindChild.h"
#include "RecordingMessageSink.h"
#include "RecordingWindow.h"
#include "WaitFor.h"
#include "config/Settings.h"
#include "engine/Motor.h"
#include "storage/Clock.h"
#include "ui/AboutPanel.h"
#include "ui/MotorBinding.h"
#include "ui/ProgrammerPanel.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/Spectrum3DView.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/SpectrumViews.h"
#include "ui/TFrmPrincipal.h"
#include "ui/WindowSettings.h"
#include "widgets/ScrollingText.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using ui::Spectrum3DView;
using ui::TFrmPrincipal;

namespace {

// FFT values as (index, value) pairs, the rest 0; column heights as (column, height), the rest 0.
using Valores = QList<QPair<int, float>>;
using Alturas = QList<QPair<int, int>>;

// Starts from a value-initialised DadosFFT, so every bin is 0, then writes each listed value at
// its index. Callers keep indexes within the array; the rows below go up to 511.
ui::TSpectrumAbout::DadosFFT fft(const Valores& valores) {
    ui::TSpectrumAbout::DadosFFT d{};
    for (const auto& [i, v] : valores) {
        d[static_cast<std::size_t>(i)] = v;
    }
    return d;
}

// A sound layer that opens nothing: the engine's housekeeping needs none.
class SemSom final : public engine::SoundLayer {
public:
    // Every method here reports failure or nothing: handles are 0, the position is −1, the status
    // calls return false, activity is Stopped and info is empty. The engine's file housekeeping
    // can therefore run without any audio ever opening.
    audio::Handle openUrl(const std::string&, audio::DownloadCallback, audio::CancelFlag) override {
        return 0;
    }
    audio::Handle openHlsUrl(const std::string&, audio::DownloadCallback, audio::CancelFlag) override {
        return 0;
    }
    std::int64_t filePosition(audio::Handle, audio::FilePosition) const override { return -1; }
    bool setVolume(audio::Handle, float) override { return false; }
    bool setFreeCallback(audio::Handle, audio::FreeCallback) override { return false; }
    bool play(audio::Handle) override { return false; }
    audio::Activity activity(audio::Handle) const override { return audio::Activity::Stopped; }
    std::optional<audio::ChannelInfo> info(audio::Handle) const override { return std::nullopt; }
    bool stop(audio::Handle) override { return false; }
    bool freeChannel(audio::Handle) override { return false; }
    bool startEncoder(audio::Handle, const std::string&, int) override { return false; }
    bool stopEncoder(audio::Handle) override { return false; }
};

} // namespace

// Registered as a URL handler by slot name, so it collects each URL that would otherwise be handed
// to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // setUrlHandler refers to this slot by the string "abre", so renaming it breaks linkDoRodape.
    void abre(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

class WindowViewsTest : public QObject {
    Q_OBJECT
private slots:
    void componentesTemSeusNomes();
    void trocaDeVisualizacao_data();
    void trocaDeVisualizacao();
    void modoGuardadoMostraSuaVista();
    void linhasDo3D_data();
    void linhasDo3D();
    void cascata3D();
    void quadro3D();
    void semDesenhoComJanelaOculta_data();
    void semDesenhoComJanelaOculta();
    void painelDeCoresSalvaAoVoltar();
    void ajustesPadraoNaPartida();
    void painelSobre();
    void linkDoRodape();
    void excluirTodos_data();
    void excluirTodos();
    void excluirTodosChegaAoMotor();
    void copiaDiretaChegaAoMotor();
};

// Looks up each widget by object name. It then checks the slider ranges and starting positions:
// each colour track is 0..255 starting at 0, and the limit track is 0..24 starting at 2. Finally
// it checks the 457×89 size of the 3-D panel and of its view.
void WindowViewsTest::componentesTemSeusNomes() {
    TFrmPrincipal w(true);
    for (const char* nome : {"pnSpectrumPBox", "SpectrumPBox", "pnSpectrum3D", "Spectrum3D", "popSpectrum",
                             "pnConfigSpectrum", "Track_R", "Track_G", "Track_B", "Track_Limite",
                             "JvColorPico", "btnVoltarSpect", "btnConfigSpect", "BExcluirTodos"}) {
        // QVERIFY2 prints the missing object name as the failure message.
        QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(nome)) != nullptr, nome);
    }
    for (const auto& [nome, maximo, forma] :
         {std::tuple{"Track_R", 255, 0}, std::tuple{"Track_G", 255, 0}, std::tuple{"Track_B", 255, 0},
          std::tuple{"Track_Limite", 24, 2}}) {
        auto* t = filho<QSlider>(w, nome);
        QCOMPARE(t->minimum(), 0);
        QCOMPARE(t->maximum(), maximo);
        QCOMPARE(t->value(), forma);
    }
    QCOMPARE(filho<QWidget>(w, "pnSpectrum3D")->size(), QSize(457, 89));
    QCOMPARE(filho<QWidget>(w, "Spectrum3D")->size(), QSize(457, 89));
}

// Each row counts clicks on the view action, starting from mode 0. The mode steps 0→1→2→0, so five
// clicks land on 2. Mode 1 shows the same bar panel as mode 0. canal3D stays 0 until the first
// entry into mode 2 picks up channel 101, and it is kept after leaving.
void WindowViewsTest::trocaDeVisualizacao_data() {
    QTest::addColumn<int>("cliques");
    QTest::addColumn<int>("modo");
    QTest::addColumn<bool>("vista3D");
    QTest::addColumn<quint32>("canal3D"); // set on the way into mode 2, kept afterwards
    QTest::newRow("none") << 0 << 0 << false << 0U;
    QTest::newRow("0 to 1: no visible change") << 1 << 1 << false << 0U;
    QTest::newRow("1 to 2: the 3-D view") << 2 << 2 << true << 101U;
    QTest::newRow("2 to 0: the bars again") << 3 << 0 << false << 101U;
    QTest::newRow("round again") << 5 << 2 << true << 101U;
}

void WindowViewsTest::trocaDeVisualizacao() {
    QFETCH(int, cliques);
    QFETCH(int, modo);
    QFETCH(bool, vista3D);
    QFETCH(quint32, canal3D);
    TFrmPrincipal w;
    // After the advance below, the station shown has channel 101; modoGuardadoMostraSuaVista shows
    // the first station at 100.
    startRecording(w, 3);
    w.BAvancarStreamingClick();
    auto* pbox = filho<QWidget>(w, "pnSpectrumPBox");
    auto* p3d = filho<QWidget>(w, "pnSpectrum3D");
    auto* mudar = w.findChild<QAction*>(QStringLiteral("MudarVisualizao1"));
    QVERIFY(mudar != nullptr);
    QCOMPARE(mudar->text(), QStringLiteral("Mudar Visualização..."));
    for (int i = 0; i < cliques; ++i) {
        mudar->trigger();
    }
    QCOMPARE(w.visoes().ModoSpectrum(), modo);
    QCOMPARE(p3d->isHidden(), !vista3D);
    // Exactly one of the two panels is visible in every mode.
    QCOMPARE(pbox->isHidden(), vista3D);
    // The 3-D view reads the channel of the station shown.
    QCOMPARE(w.visoes().spectrum3D().Channel(), canal3D);
    // Both panels offer the menu.
    QCOMPARE(pbox->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(p3d->contextMenuPolicy(), Qt::CustomContextMenu);
}

// A stored mode of 5 reads back as 0. With mode 2 stored but no recording, the 3-D panel stays
// hidden. Recording shows it on the first station's channel 100, and both advancing and
// re-creating the channel move the view along.
void WindowViewsTest::modoGuardadoMostraSuaVista() {
    TFrmPrincipal w;
    // A stored mode that is none of the three counts as 0, so that one view always shows.
    w.visoes().setModoSpectrum(5);
    QCOMPARE(w.visoes().ModoSpectrum(), 0);
    w.visoes().setModoSpectrum(2);
    // Not recording: neither view.
    QVERIFY(filho<QWidget>(w, "pnSpectrum3D")->isHidden());
    startRecording(w, 2);
    QVERIFY(!filho<QWidget>(w, "pnSpectrum3D")->isHidden());
    QVERIFY(filho<QWidget>(w, "pnSpectrumPBox")->isHidden());
    QCOMPARE(w.visoes().spectrum3D().Channel(), 100U);
    // The next station: the 3-D view follows its channel.
    w.BAvancarStreamingClick();
    QCOMPARE(w.visoes().spectrum3D().Channel(), 101U);
    // So does a re-created channel of the station shown.
    w.setCanalSpectrum(555);
    QCOMPARE(w.visoes().spectrum3D().Channel(), 555U);
}

// The rows expect three bins per column, with the largest absolute value taken and scaled by 500,
// so 0.18 reaches the full height of 90. Larger values are capped: 3.0 in bin 5 gives column 1 =
// 90. Bins 6..8 make column 2, where 0.1 × 500 = 50. Bin 191 lands in column 63, where 0.0519 ×
// 500 = 25.95 truncates to 25. Bins from 192 on fall past the last column and are dropped.
void WindowViewsTest::linhasDo3D_data() {
    QTest::addColumn<Valores>("valores");
    QTest::addColumn<Alturas>("alturas"); // (column, height); the rest 0
    QTest::newRow("silence") << Valores{} << Alturas{};
    QTest::newRow("full at 0.18") << Valores{{0, 0.18F}} << Alturas{{0, 90}};
    QTest::newRow("capped above 0.18") << Valores{{5, 3.0F}} << Alturas{{1, 90}};
    QTest::newRow("largest of three values")
        << Valores{{6, 0.02F}, {7, 0.1F}, {8, 0.04F}} << Alturas{{2, 50}};
    QTest::newRow("absolute value, truncated") << Valores{{191, -0.0519F}} << Alturas{{63, 25}};
    QTest::newRow("beyond the last column") << Valores{{192, 0.18F}, {511, 0.18F}} << Alturas{};
}

// Compares the whole row at once, so a stray non-zero height in any column fails the test.
void WindowViewsTest::linhasDo3D() {
    QFETCH(Valores, valores);
    QFETCH(Alturas, alturas);
    Spectrum3DView::Linha esperada{};
    for (const auto& [c, h] : alturas) {
        esperada[static_cast<std::size_t>(c)] = h;
    }
    QVERIFY(Spectrum3DView::alturas(fft(valores)) == esperada);
}

// Render is driven by hand from a fake source that logs each requested channel and puts the
// current level in bin 0. Levels 0.03125, 0.0625 and 0.125 give 15, 31 and 62 (15.625, 31.25 and
// 62.5 truncated), with the newest in row 0. Returning false makes Render reuse the last values.
// After kLinhas−1 more frames the repeated 62 sits in the last row, and one more frame pushes it
// out.
void WindowViewsTest::cascata3D() {
    TFrmPrincipal w;
    // Shown, since the views draw nothing while the window is hidden (see
    // semDesenhoComJanelaOculta).
    w.show();
    QList<quint32> pedidos;
    float nivel = 0.0F;
    bool entrega = true;
    // The lambda captures by reference, so changing nivel or entrega between renders changes what
    // the next request returns.
    w.spectrum().setFonteFFT([&](quint32 canal, ui::TSpectrumAbout::DadosFFT& d) {
        pedidos << canal;
        d = fft({{0, nivel}});
        return entrega;
    });
    auto& v = w.visoes().spectrum3D();
    // No channel yet: nothing is asked.
    v.Render();
    QVERIFY(pedidos.isEmpty());
    v.setChannel(7);
    for (const float n : {0.03125F, 0.0625F, 0.125F}) {
        nivel = n;
        v.Render();
    }
    QCOMPARE(pedidos, (QList<quint32>{7, 7, 7}));
    // Newest in front, older rows behind it.
    QCOMPARE(v.linha(0)[0], 62);
    QCOMPARE(v.linha(1)[0], 31);
    QCOMPARE(v.linha(2)[0], 15);
    QCOMPARE(v.linha(3)[0], 0);
    // A channel that gives nothing: the last values make the next row.
    entrega = false;
    nivel = 0.18F;
    v.Render();
    QCOMPARE(v.linha(0)[0], 62);
    QCOMPARE(v.linha(1)[0], 62);
    // The oldest row leaves after kLinhas frames.
    entrega = true;
    nivel = 0.0F;
    for (int i = 0; i < Spectrum3DView::kLinhas - 1; ++i) {
        v.Render();
    }
    QCOMPARE(v.linha(Spectrum3DView::kLinhas - 1)[0], 62);
    v.Render();
    for (int i = 0; i < Spectrum3DView::kLinhas; ++i) {
        QCOMPARE(v.linha(i)[0], 0);
    }
    // Close resets the channel to 0, and from then on Render asks for nothing.
    v.Close();
    QCOMPARE(v.Channel(), 0U);
    pedidos.clear();
    v.Render();
    QVERIFY(pedidos.isEmpty());
}

// One frame: bin 0 at 0.18 gives height 90 in column 0, and bin 30 at 0.09 gives height 45 in
// column 10. Pixels are then probed inside the rectangles that barra(row, column, height) reports.
void WindowViewsTest::quadro3D() {
    TFrmPrincipal w;
    w.show();
    w.spectrum().setFonteFFT([](quint32, ui::TSpectrumAbout::DadosFFT& d) {
        d = fft({{0, 0.18F}, {30, 0.09F}});
        return true;
    });
    auto& v = w.visoes().spectrum3D();
    v.setChannel(1);
    v.Render();
    const QImage& q = v.quadro();
    // Black everywhere but on the bars.
    QCOMPARE(q.pixelColor(0, 0), QColor(Qt::black));
    const QRect cheia = v.barra(0, 0, 90);
    const QRect meia = v.barra(0, 10, 45);
    // 0.09 is half of 0.18, so the half bar must be exactly half as tall.
    QCOMPARE(cheia.height(), 2 * meia.height());
    QVERIFY(q.pixelColor(cheia.center()) != QColor(Qt::black));
    QVERIFY(q.pixelColor(meia.center()) != QColor(Qt::black));
    // Above the half bar, and where a silent column stands, the background.
    QCOMPARE(q.pixelColor(meia.center().x(), cheia.top() + 1), QColor(Qt::black));
    // No bin feeds column 40, so even a full-height rectangle there must show only background.
    const QRect vazia = v.barra(0, 40, 90);
    QCOMPARE(q.pixelColor(vazia.center()), QColor(Qt::black));
    // The gradient: a full bar is coloured otherwise than a half one.
    QVERIFY(q.pixelColor(cheia.center()) != q.pixelColor(meia.center()));
    // Rows behind stand higher and narrower.
    const QRect atras = v.barra(Spectrum3DView::kLinhas - 1, 0, 90);
    QVERIFY(atras.bottom() < cheia.bottom());
    QVERIFY(atras.height() < cheia.height());
}

void WindowViewsTest::semDesenhoComJanelaOculta_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("janela"); // shown, hidden, minimised
    QTest::addColumn<bool>("desenha");
    // Six rows: mode 0 (2-D) and mode 2 (3-D), each shown, hidden and minimised. Only the shown
    // rows draw.
    for (const int modo : {0, 2}) {
        const QByteArray vista = modo == 2 ? "3-D" : "2-D";
        QTest::newRow((vista + ", shown").constData()) << modo << "shown" << true;
        QTest::newRow((vista + ", hidden").constData()) << modo << "hidden" << false;
        QTest::newRow((vista + ", minimised").constData()) << modo << "minimised" << false;
    }
}

// The mode is set before recording starts, the FFT source is swapped for one that logs requests,
// and showAs puts the window in the row's state. One direct timer tick must request channel 100
// only when the window is shown, and only the current mode's image may change. Stopping the
// recording disables and stops the timer.
void WindowViewsTest::semDesenhoComJanelaOculta() {
    QFETCH(int, modo);
    QFETCH(QString, janela);
    QFETCH(bool, desenha);
    TFrmPrincipal w;
    w.visoes().setModoSpectrum(modo);
    startRecording(w, 2);
    QVERIFY(w.visoes().timerSpectrumEnabled());
    QList<quint32> pedidos;
    w.spectrum().setFonteFFT(fullHeightSource(pedidos));
    showAs(w, janela);
    // The timer itself stands still while nothing can be seen.
    QCOMPARE(w.visoes().TimerSpectrum().isActive(), desenha);
    // Copies taken before the tick; an image that differs afterwards proves that view drew.
    const QImage antes2D = w.spectrum().quadro();
    const QImage antes3D = w.visoes().spectrum3D().quadro();
    // Called directly, so a hidden window is tested for not drawing, not just for its timer not
    // firing.
    w.visoes().TimerSpectrumTimer();
    QCOMPARE(pedidos, desenha ? QList<quint32>{100} : QList<quint32>{});
    // Only the view shown draws.
    QCOMPARE(w.spectrum().quadro() != antes2D, desenha && modo != 2);
    QCOMPARE(w.visoes().spectrum3D().quadro() != antes3D, desenha && modo == 2);
    w.setGravando(false);
    QVERIFY(!w.visoes().timerSpectrumEnabled());
    QVERIFY(!w.visoes().TimerSpectrum().isActive());
    // Shown again while recording, it runs again.
    if (janela != QLatin1String("shown")) {
        // Restarting while not shown leaves the timer idle until showNormal; hiding stops it
        // again.
        startRecording(w, 2);
        QVERIFY(!w.visoes().TimerSpectrum().isActive());
        w.showNormal();
        QVERIFY(w.visoes().TimerSpectrum().isActive());
        w.hide();
        QVERIFY(!w.visoes().TimerSpectrum().isActive());
    }
}

// Settings live in a fresh temporary folder, so the sliders must show what loading gives there:
// 190, 70, 100, 20. Changes must reach the renderer at once but reach the file only on "Voltar". A
// second window built on the saved file must show them.
void WindowViewsTest::painelDeCoresSalvaAoVoltar() {
    QTemporaryDir pasta;
    const QString ini = pasta.filePath(QStringLiteral("Audivane.ini"));
    RecordingMessageSink mensagens;
    config::Settings ajustes(ini, mensagens, QStringLiteral(","));
    ajustes.CarregaIni();
    TFrmPrincipal w(false);
    ui::ligaAjustes(w, ajustes);
    auto& painel = w.coresSpectrum();
    QVERIFY(painel.isHidden());
    // Opened from the programmer panel, loaded from the settings.
    QTest::mouseClick(filho<QPushButton>(w, "btnConfigSpect"), Qt::LeftButton);
    QVERIFY(!painel.isHidden());
    QCOMPARE(filho<QPushButton>(w, "btnConfigSpect")->toolTip(), QStringLiteral("Configurar cores spectrum"));
    for (const auto& [nome, valor] : {std::pair{"Track_R", 190}, std::pair{"Track_G", 70},
                                      std::pair{"Track_B", 100}, std::pair{"Track_Limite", 20}}) {
        QCOMPARE(filho<QSlider>(w, nome)->value(), valor);
    }
    // Every change reaches the renderer at once.
    auto& spectrum = w.spectrum().renderizador();
    filho<QSlider>(w, "Track_Limite")->setValue(24);
    QCOMPARE(spectrum.FLimite, 24);
    filho<QSlider>(w, "Track_B")->setValue(7);
    QCOMPARE(spectrum.FB, 7);
    // The gradient strip is rebuilt on each change, so its first pixel's blue follows FB.
    QCOMPARE(spectrum.VisBuff2.pixelColor(0, 0).blue(), 7);
    filho<QSlider>(w, "Track_R")->setValue(12);
    filho<QSlider>(w, "Track_G")->setValue(34);
    painel.setCorPico(0x123456);
    QCOMPARE(spectrum.FCorPico, 0x123456);
    // Two clicks move mode 0 to 2, and the saved ModoSpectrum must record that.
    w.visoes().MudarVisualizao1Click();
    w.visoes().MudarVisualizao1Click();
    // Nothing is written before "Voltar".
    {
        // A separate Settings object reads the file, so this check sees only what is on disk.
        config::Settings antes(ini, mensagens, QStringLiteral(","));
        antes.CarregaIni();
        QCOMPARE(antes.iCorR, 190);
    }
    QTest::mouseClick(filho<QPushButton>(w, "btnVoltarSpect"), Qt::LeftButton);
    QVERIFY(painel.isHidden());
    config::Settings lidos(ini, mensagens, QStringLiteral(","));
    lidos.CarregaIni();
    QCOMPARE(std::tuple(lidos.iCorR, lidos.iCorG, lidos.iCorB, lidos.iLimite), std::tuple(12, 34, 7, 24));
    QCOMPARE(lidos.CorPico, 0x123456U);
    QCOMPARE(lidos.ModoSpectrum, 2);
    // Saving must report nothing to the message sink.
    QVERIFY(mensagens.messages.isEmpty());
    // A window started on those settings shows them.
    TFrmPrincipal outra(false);
    ui::ligaAjustes(outra, lidos);
    QCOMPARE(outra.visoes().ModoSpectrum(), 2);
    QCOMPARE(outra.coresSpectrum().corPico(), 0x123456U);
    // posicao(3) must give back the limit, the fourth track, as saved.
    QCOMPARE(outra.coresSpectrum().posicao(3), 24);
}

// In the expected rows, red starts at 58 and blue stays at 100. Green climbs from 108 by 38 a row
// until it is capped at 255 (222 + 38 = 260). Red then falls by 12 a row: 58, 46, 34, 22, 10, then
// 0.
void WindowViewsTest::ajustesPadraoNaPartida() {
    // The default settings through the start-up order give the gradient strip these rows.
    QTemporaryDir pasta;
    RecordingMessageSink mensagens;
    config::Settings ajustes(pasta.filePath(QStringLiteral("Audivane.ini")), mensagens, QStringLiteral(","));
    ajustes.CarregaIni();
    TFrmPrincipal w;
    ui::ligaAjustes(w, ajustes);
    const auto& s = w.spectrum().renderizador();
    const QList<QColor> linhas = {{58, 108, 100}, {58, 146, 100}, {58, 184, 100}, {58, 222, 100},
                                  {58, 255, 100}, {58, 255, 100}, {58, 255, 100}, {58, 255, 100},
                                  {58, 255, 100}, {46, 255, 100}, {34, 255, 100}, {22, 255, 100},
                                  {10, 255, 100}, {0, 255, 100},  {0, 255, 100},  {0, 255, 100},
                                  {0, 255, 100},  {0, 255, 100},  {0, 255, 100},  {0, 255, 100}};
    for (int r = 0; r < linhas.size(); ++r) {
        QCOMPARE(s.VisBuff2.pixelColor(0, r), linhas[r]);
    }
    QCOMPARE(s.FR, 0);
    QCOMPARE(s.FG, 255);
    QCOMPARE(s.FCorPico, 0x0000FF);
}

// The about panel checks its first four lines, its 50 ms interval, its 500 steps and its font,
// then that BSobre toggles the scroll. Text starts just below the bottom edge (textTop equals the
// height) and rises with each advance. waitFor confirms the timer also advances it unaided.
void WindowViewsTest::painelSobre() {
    TFrmPrincipal w;
    w.show();
    auto* texto = filho<widgets::ScrollingText>(w, "TextoSobre");
    QCOMPARE(texto->lines().mid(0, 4),
             (QStringList{QStringLiteral("Audivane"), QString(), QStringLiteral("Versão 2016"), QString()}));
    QCOMPARE(texto->interval(), 50);
    QCOMPARE(texto->steps(), 500);
    QCOMPARE(texto->font().family(), QStringLiteral("Verdana"));
    QVERIFY(!texto->isScrolling());
    auto* sobre = filho<QWidget>(w, "BSobre");
    QTest::mouseClick(sobre, Qt::LeftButton);
    QVERIFY(texto->isScrolling());
    // The text enters from the bottom edge and moves up step by step.
    QCOMPARE(texto->textTop(), texto->height());
    const int inicio = texto->textTop();
    texto->advance();
    texto->advance();
    QVERIFY(texto->textTop() < inicio);
    QVERIFY(testsupport::waitFor([&] { return texto->step() > 2; }, std::chrono::seconds(10)));
    // Hidden: the scroll stops; shown again: from the start.
    QTest::mouseClick(sobre, Qt::LeftButton);
    QVERIFY(!texto->isScrolling());
    QTest::mouseClick(sobre, Qt::LeftButton);
    QVERIFY(texto->isScrolling());
    QCOMPARE(texto->step(), 0);
    // A whole cycle: from below the bottom to above the top, then again.
    for (int i = 0; i < texto->steps() - 1; ++i) {
        texto->advance();
    }
    QVERIFY(texto->textTop() + texto->textHeight() <= 1);
    texto->advance();
    QCOMPARE(texto->step(), 0);
}

void WindowViewsTest::linkDoRodape() {
    UrlCatcher catcher;
    // Routes https links to the catcher, so the click opens no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "abre");
    TFrmPrincipal w;
    w.show();
    // Waits until the window is exposed, so the click lands on a laid-out label.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* link = filho<QWidget>(w, "JvLabel1");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    // Unset before the comparison, because a failing QCOMPARE returns early and would otherwise
    // leave the handler registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QLatin1String(ui::AboutPanel::kSiteFabricante))});
}

void WindowViewsTest::excluirTodos_data() {
    QTest::addColumn<bool>("diagnostico");
    QTest::newRow("diagnostic mode") << true;
    QTest::newRow("normal") << false;
}

// click() works on a hidden button too. The zero count in normal mode therefore shows that the
// window itself holds the request back, not the button's visibility.
void WindowViewsTest::excluirTodos() {
    QFETCH(bool, diagnostico);
    TFrmPrincipal w(diagnostico);
    w.show();
    auto* botao = filho<QPushButton>(w, "BExcluirTodos");
    QCOMPARE(botao->text(), QStringLiteral("Excluir todos os arquivos"));
    QCOMPARE(botao->isVisible(), diagnostico);
    QSignalSpy pedidos(&w, &TFrmPrincipal::excluiTodosArquivos);
    botao->click();
    QCOMPARE(pedidos.count(), diagnostico ? 1 : 0);
}

// Two stations in a temporary folder, with one small file in each station's folder and diagnostic
// mode on. A real engine runs over the silent sound layer, and ligaMotor binds the window to it.
// One click must delete both files and log two "## APAGADO" lines. Both outcomes are polled, since
// neither need be done when the click returns.
void WindowViewsTest::excluirTodosChegaAoMotor() {
    QTemporaryDir pasta;
    engine::ConfiguracaoMotor cfg;
    cfg.cdsListaUrl = testStations(2, pasta.path());
    cfg.pastaPrograma = pasta.path();
    cfg.ModoDiagnostico = true;
    QStringList arquivos;
    for (const auto& e : cfg.cdsListaUrl) {
        QVERIFY(QDir().mkpath(e.Local));
        const QString a = e.Local + QStringLiteral("/0101261000a0101261010.mp3");
        QFile f(a);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Non-empty content, so each file exists with data when the engine runs.
        f.write("ID3");
        arquivos << a;
    }
    SemSom som;
    storage::SystemClock relogio;
    engine::Motor motor(cfg, som, relogio, {});
    TFrmPrincipal w(true);
    ui::ligaMotor(w, motor, {});
    w.show();
    QTest::mouseClick(filho<QPushButton>(w, "BExcluirTodos"), Qt::LeftButton);
    QVERIFY(testsupport::waitFor([&] { return !QFile::exists(arquivos[0]) && !QFile::exists(arquivos[1]); },
                                 std::chrono::seconds(30)));
    // The engine's lines about it reach the diagnostic log.
    auto* log = filho<QPlainTextEdit>(w, "mLog");
    QVERIFY(testsupport::waitFor([&] { return log->toPlainText().count(QStringLiteral("## APAGADO")) == 2; },
                                 std::chrono::seconds(30)));
}

// Ticking the direct-copy box alone must leave the engine unchanged. Only "Salvar" hands the value
// over, and this is checked both switching on and switching off.
void WindowViewsTest::copiaDiretaChegaAoMotor() {
    QTemporaryDir pasta;
    engine::ConfiguracaoMotor cfg;
    cfg.pastaPrograma = pasta.path();
    SemSom som;
    storage::SystemClock relogio;
    engine::Motor motor(cfg, som, relogio, {});
    RecordingMessageSink mensagens;
    config::Settings ajustes(config::Settings::caminhoPadrao(pasta.path()), mensagens);
    ajustes.CarregaIni();
    TFrmPrincipal w;
    ui::ligaMotor(w, motor, {});
    w.configuracaoArquivo().liga(&ajustes, &mensagens);
    auto* copia = filho<QCheckBox>(w, "CheckCopiaDireta");
    auto* salvar = filho<QPushButton>(w, "BSalvarArq");
    QVERIFY(!motor.copiaDireta());
    // Ticked alone changes nothing; "Salvar" hands it over, and back.
    copia->setChecked(true);
    // Processes pending events first, so the unchanged check cannot pass merely because it ran too
    // early.
    QCoreApplication::processEvents();
    QVERIFY(!motor.copiaDireta());
    for (const bool ligada : {true, false}) {
        copia->setChecked(ligada);
        QTest::mouseClick(salvar, Qt::LeftButton);
        QVERIFY(
            testsupport::waitFor([&] { return motor.copiaDireta() == ligada; }, std::chrono::seconds(30)));
    }
}

QTEST_MAIN(WindowViewsTest)
#include "WindowViewsTest.moc"
