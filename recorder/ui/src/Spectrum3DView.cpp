#include "ui/Spectrum3DView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kLargura = 457;
constexpr int kAltura = 89;
// Perspective: the front row spans kLarguraFrente px from the bottom; the back row is
// kEscalaFundo of that, kSubidaFundo px higher and kDesvioFundo px to the right.
constexpr double kLarguraFrente = 430.0;
constexpr double kBaseFrente = kAltura - 2.0;
constexpr double kAlturaFrente = 60.0;
constexpr double kEscalaFundo = 0.45;
constexpr double kSubidaFundo = 40.0;
constexpr double kDesvioFundo = 60.0;
// The oldest row is drawn this much darker than the newest.
constexpr double kEscurecimentoFundo = 0.65;

// The gradient of heights: blue at the floor, green, yellow, red at the top.
QColor corDaAltura(int altura) {
    struct Ponto {
        double em;
        QColor cor;
    };
    static const Ponto pontos[] = {{0.0, QColor(0, 70, 200)},
                                   {0.4, QColor(30, 210, 100)},
                                   {0.75, QColor(250, 220, 40)},
                                   {1.0, QColor(255, 45, 30)}};
    const double f = static_cast<double>(altura) / Spectrum3DView::kAlturaMaxima;
    for (std::size_t i = 1; i < std::size(pontos); ++i) {
        if (f <= pontos[i].em) {
            const auto& a = pontos[i - 1];
            const auto& b = pontos[i];
            const double k = (f - a.em) / (b.em - a.em);
            auto mistura = [k](int x, int y) {
                return static_cast<int>(std::lround(x + (y - x) * k));
            };
            return QColor(mistura(a.cor.red(), b.cor.red()), mistura(a.cor.green(), b.cor.green()),
                          mistura(a.cor.blue(), b.cor.blue()));
        }
    }
    return pontos[std::size(pontos) - 1].cor;
}

} // namespace

Spectrum3DView::Spectrum3DView(SpectrumBox::FonteFFT fonte, QWidget* parent)
    : QWidget(parent), fonte_(std::move(fonte)), tela_(kLargura, kAltura, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("Spectrum3D"));
    setFixedSize(kLargura, kAltura);
    // Double-buffered: the frame is drawn off screen and copied in one piece.
    setAttribute(Qt::WA_OpaquePaintEvent);
    tela_.fill(Qt::black);
    for (int idade = 0; idade < kLinhas; ++idade) {
        // Rows further back are darker.
        const auto brilho = static_cast<float>(1.0 - kEscurecimentoFundo * idade / (kLinhas - 1));
        for (int h = 0; h <= kAlturaMaxima; ++h) {
            const QColor cor = corDaAltura(h);
            const QColor sombra =
                QColor::fromRgbF(cor.redF() * brilho, cor.greenF() * brilho, cor.blueF() * brilho);
            paleta_[static_cast<std::size_t>(idade)][static_cast<std::size_t>(h)] = {
                sombra.rgb(), sombra.lighter(140).rgb()};
        }
    }
}

Spectrum3DView::Linha Spectrum3DView::alturas(const TSpectrumAbout::DadosFFT& dados) {
    Linha linha{};
    for (int c = 0; c < kColunas; ++c) {
        float maior = 0.0F;
        for (int k = 0; k < kValoresPorColuna; ++k) {
            maior = std::max(maior, std::abs(dados[static_cast<std::size_t>(c * kValoresPorColuna + k)]));
        }
        // The 2-D bars' scale: a magnitude of 0.18 or more is a full bar.
        const double altura = std::trunc(static_cast<double>(maior) * 500.0);
        linha[static_cast<std::size_t>(c)] = static_cast<int>(std::min<double>(altura, kAlturaMaxima));
    }
    return linha;
}

void Spectrum3DView::Render() {
    const QWidget* janela = window();
    if (Channel_ == 0 || !janela->isVisible() || janela->isMinimized()) {
        return;
    }
    if (fonte_) {
        // When the channel gives nothing, the last values make the new row.
        TSpectrumAbout::DadosFFT novos{};
        if (fonte_(Channel_, novos)) {
            dados_ = novos;
        }
    }
    primeira_ = (primeira_ + kLinhas - 1) % kLinhas;
    linhas_[static_cast<std::size_t>(primeira_)] = alturas(dados_);
    desenha();
    update();
}

void Spectrum3DView::Close() {
    Channel_ = 0;
    linhas_ = {};
    dados_ = {};
    tela_.fill(Qt::black);
    update();
}

const Spectrum3DView::Linha& Spectrum3DView::linha(int idade) const {
    return linhas_[static_cast<std::size_t>((primeira_ + idade) % kLinhas)];
}

QRect Spectrum3DView::barra(int idade, int coluna, int altura) const {
    const double t = static_cast<double>(idade) / (kLinhas - 1);
    const double escala = 1.0 - (1.0 - kEscalaFundo) * t;
    const double largura = kLarguraFrente * escala;
    const double passo = largura / kColunas;
    const double esquerda = (kLargura - largura) / 2.0 + kDesvioFundo * t;
    const double base = kBaseFrente - kSubidaFundo * t;
    const double alto = altura * kAlturaFrente * escala / kAlturaMaxima;
    const int x = static_cast<int>(std::lround(esquerda + passo * coluna));
    const int w = std::max(1, static_cast<int>(std::lround(passo)) - 1);
    const int topo = static_cast<int>(std::lround(base - alto));
    return {x, topo, w, static_cast<int>(std::lround(base)) - topo};
}

void Spectrum3DView::desenha() {
    tela_.fill(Qt::black);
    QPainter p(&tela_);
    // From the back: nearer rows cover the ones behind them.
    for (int idade = kLinhas - 1; idade >= 0; --idade) {
        const auto& cores = paleta_[static_cast<std::size_t>(idade)];
        const Linha& l = linha(idade);
        for (int c = 0; c < kColunas; ++c) {
            const int altura = l[static_cast<std::size_t>(c)];
            const QRect r = barra(idade, c, altura);
            if (altura <= 0 || r.height() <= 0) {
                continue;
            }
            const auto& [barra, topo] = cores[static_cast<std::size_t>(altura)];
            p.fillRect(r, QColor(barra));
            // A lighter top edge gives each bar its depth.
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), QColor(topo));
        }
    }
}

void Spectrum3DView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, tela_);
}

} // namespace ui
