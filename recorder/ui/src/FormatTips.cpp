/*
 * Builds the hidden "Formatos Sugeridos" panel, a list that pairs each suggested bitrate, sample
 * rate and channel mode with an estimated number of gigabytes per month. The list uses a
 * monospaced font so the padded columns line up. painel returns the panel hidden and hands its
 * Voltar button back through the reference parameter for the caller to connect.
 */
#include "ui/FormatTips.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace ui::FormatTips {

namespace {

struct Sugestao {
    int kbps;
    int hz;
    const char* canais;
    int gbPorMes;
};

// The rows are ordered by bitrate, and the list shows them in this order.
constexpr Sugestao kSugestoes[] = {
    {16, 22050, "Mono", 5},     {24, 22050, "Mono", 7},     {32, 22050, "Mono", 10},
    {40, 22050, "Mono", 13},    {48, 22050, "Mono", 15},    {56, 22050, "Mono", 17},
    {64, 22050, "Stereo", 20},  {80, 24000, "Stereo", 25},  {96, 32000, "Stereo", 30},
    {112, 32000, "Stereo", 35}, {128, 44100, "Stereo", 40}, {160, 44100, "Stereo", 50},
    {192, 44100, "Stereo", 60}, {224, 44100, "Stereo", 75}, {256, 44100, "Stereo", 85},
    {320, 44100, "Stereo", 95},
};

} // namespace

QStringList linhas() {
    QStringList l;
    for (const Sugestao& s : kSugestoes) {
        // leftJustified pads but never truncates. For {16, 22050, "Mono", 5} the line is "16  kbps
        // 22050 Hz  Mono    -  5  GB / Mês": "16" is padded to 3 characters and "Mono" to 6 to
        // match "Stereo". The Hz values are not padded, since every one has five digits.
        l << QString::number(s.kbps).leftJustified(3) + QStringLiteral(" kbps  ") + QString::number(s.hz) +
                 QStringLiteral(" Hz  ") + QString::fromLatin1(s.canais).leftJustified(6) +
                 QStringLiteral("  -  ") + QString::number(s.gbPorMes).leftJustified(2) +
                 QStringLiteral(" GB / Mês");
    }
    return l;
}

QWidget* painel(QWidget* janela, QPushButton*& voltar) {
    auto* p = new QWidget(janela);
    p->setObjectName(QStringLiteral("PFormatos"));
    p->setAttribute(Qt::WA_StyledBackground);
    p->setGeometry(42, 278, 522, 268);
    auto* titulo = new QLabel(QStringLiteral("Formatos Sugeridos"), p);
    titulo->setGeometry(10, 6, 300, 18);
    auto* dicas = new QListWidget(p);
    dicas->setObjectName(QStringLiteral("ListaFormatos"));
    dicas->addItems(linhas());
    dicas->setGeometry(10, 28, 502, 200);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    dicas->setFont(mono);
    // The button is written to the caller's pointer before the panel is returned, so the caller
    // can connect it right away.
    voltar = new QPushButton(QStringLiteral("Voltar"), p);
    voltar->setObjectName(QStringLiteral("BVoltarDicasFormatos"));
    voltar->setGeometry(432, 236, 80, 24);
    p->hide();
    return p;
}

} // namespace ui::FormatTips
