// The 2-D spectrum's renderer: the gradient strip after the start-up order, bar heights from
// known FFT values, and the fall of bars and peaks.

#include "ui/TSpectrumAbout.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using ui::TSpectrumAbout;

namespace {

// The start-up order: the peak colour as the settings load, the track bars' change handlers as
// the stored values reach them, then every setter once more with the track positions and the
// peak colour (equal by then).
TSpectrumAbout comPadroes() {
    TSpectrumAbout s(457, 89);
    s.SetCorPico(255); // clRed
    for (int vez = 0; vez < 2; ++vez) {
        s.SetCorR(190);
        s.SetCorG(70);
        s.SetCorB(100);
        s.SetLimite(20);
    }
    s.SetCorPico(255); // clRed
    return s;
}

QImage quadro(TSpectrumAbout& s, float valor) {
    TSpectrumAbout::DadosFFT dados{};
    dados.fill(valor);
    QImage tela(457, 89, QImage::Format_RGB32);
    QPainter p(&tela);
    s.Draw(p, dados, 1, 1);
    return tela;
}

} // namespace

class TSpectrumAboutTest : public QObject {
    Q_OBJECT
private slots:
    void faixaComPadroes_data();
    void faixaComPadroes();
    void alturaDaBarra_data();
    void alturaDaBarra();
    void quedaDeBarraEPico();
    void setterComValorIgual();
};

void TSpectrumAboutTest::faixaComPadroes_data() {
    QTest::addColumn<int>("primeira");
    QTest::addColumn<int>("ultima");
    QTest::addColumn<QColor>("cor");
    QTest::newRow("row 0") << 0 << 0 << QColor(58, 108, 100);
    QTest::newRow("row 1") << 1 << 1 << QColor(58, 146, 100);
    QTest::newRow("row 2") << 2 << 2 << QColor(58, 184, 100);
    QTest::newRow("row 3") << 3 << 3 << QColor(58, 222, 100);
    QTest::newRow("rows 4 to 8") << 4 << 8 << QColor(58, 255, 100);
    QTest::newRow("row 9") << 9 << 9 << QColor(46, 255, 100);
    QTest::newRow("row 10") << 10 << 10 << QColor(34, 255, 100);
    QTest::newRow("row 11") << 11 << 11 << QColor(22, 255, 100);
    QTest::newRow("row 12") << 12 << 12 << QColor(10, 255, 100);
    QTest::newRow("rows 13 to 19") << 13 << 19 << QColor(0, 255, 100);
}

void TSpectrumAboutTest::faixaComPadroes() {
    QFETCH(int, primeira);
    QFETCH(int, ultima);
    QFETCH(QColor, cor);
    const TSpectrumAbout s = comPadroes();
    QCOMPARE(s.FR, 0);
    QCOMPARE(s.FG, 255);
    for (int linha = primeira; linha <= ultima; ++linha) {
        for (int coluna = 0; coluna < s.ColWidth; ++coluna) {
            QCOMPARE(s.VisBuff2.pixelColor(coluna, linha), cor);
        }
        // Column ColWidth is never painted.
        QCOMPARE(s.VisBuff2.pixelColor(s.ColWidth, linha), QColor(Qt::black));
    }
}

void TSpectrumAboutTest::alturaDaBarra_data() {
    QTest::addColumn<float>("valor");
    QTest::addColumn<int>("altura");
    QTest::newRow("0.18 is full height") << 0.18F << 90;
    QTest::newRow("beyond is cut to 90") << 0.9F << 90;
    QTest::newRow("negative taken as absolute") << -0.1F << 50;
    QTest::newRow("truncated") << 0.0219F << 10;
    QTest::newRow("zero") << 0.0F << 0;
}

void TSpectrumAboutTest::alturaDaBarra() {
    QFETCH(float, valor);
    QFETCH(int, altura);
    TSpectrumAbout s = comPadroes();
    const QImage tela = quadro(s, valor);
    QCOMPARE(s.FFTFallOff[0], altura);
    QCOMPARE(s.FFTPeacks[0], altura);
    // Bar 0 at x 1: rows 90 - height to 88 are coloured from the strip, the rest background.
    for (int y = 0; y < 89; ++y) {
        const bool naBarra = y >= 90 - altura && y <= 88;
        if (y == 90 - altura) {
            continue; // the peak marker's row
        }
        QCOMPARE(tela.pixelColor(1, y) != QColor(Qt::black), naBarra);
    }
}

void TSpectrumAboutTest::quedaDeBarraEPico() {
    TSpectrumAbout s = comPadroes();
    quadro(s, 0.18F);
    QCOMPARE(s.FFTFallOff[0], 90);
    for (int n = 1; n <= 5; ++n) {
        quadro(s, 0.0F);
        QCOMPARE(s.FFTFallOff[0], 90 - 3 * n);
        QCOMPARE(s.FFTPeacks[0], 90 - n);
    }
    // Both stop at 0.
    for (int n = 0; n < 100; ++n) {
        quadro(s, 0.0F);
    }
    QCOMPARE(s.FFTFallOff[0], 0);
    QCOMPARE(s.FFTPeacks[0], 0);
}

void TSpectrumAboutTest::setterComValorIgual() {
    TSpectrumAbout s = comPadroes();
    const QImage antes = s.VisBuff2;
    // Equal to the running red (0): nothing is repainted.
    s.SetCorR(0);
    QCOMPARE(s.VisBuff2, antes);
    // The track bar's 190 differs from the running red by now: the strip is repainted from it.
    s.SetCorR(190);
    QCOMPARE(s.VisBuff2.pixelColor(0, 0), QColor(190, 255, 100));
    QCOMPARE(s.VisBuff2.pixelColor(0, 19), QColor(58, 255, 100));
}

QTEST_MAIN(TSpectrumAboutTest)
#include "TSpectrumAboutTest.moc"
