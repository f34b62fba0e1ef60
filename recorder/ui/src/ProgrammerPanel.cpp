/*
 * Builds the programmer's debug panel. A red header shows the buffer size and the reconnection
 * attempts. Below it a table shows a GridGravandoModel of the recordings, with a Voltar button
 * that hides the panel and a "..." button that is re-emitted as btnConfigSpectClick. The engine's
 * list changes reach the table through aplica, and its counters reach the header through the two
 * label slots. mostra resets the column widths and then raises and shows the panel.
 */
#include "ui/ProgrammerPanel.h"

#include "engine/GridGravandoModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace ui {

namespace {

// The grid's column widths the shortcut sets: HandleID, Inicio, Estação, Samplerate, Bitrate,
// Conectado, Arquivo de Gravação, Streaming, Local, Backup.
constexpr int kLargurasColunas[engine::GridGravandoModel::NumColunas] = {68, 73,  87,  65,  42,
                                                                         65, 148, 250, 120, 120};

// The header bar's red: colour value 213 (red 213, green 0, blue 0).
const QColor kVermelhoCabecalho(213, 0, 0);

// Creates a named label at a fixed geometry; pai owns it.
QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, QRect onde) {
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QString::fromLatin1(nome));
    l->setGeometry(onde);
    return l;
}

} // namespace

ProgrammerPanel::ProgrammerPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnDebugProgramacao"));
    setAttribute(Qt::WA_StyledBackground);
    // The offsets of -1 and -3 place the panel slightly past its parent's top-left corner.
    setGeometry(-1, -3, 505, 265);

    auto* cabecalho = new QWidget(this);
    cabecalho->setObjectName(QStringLiteral("pnCabecalhoDebug"));
    cabecalho->setAttribute(Qt::WA_StyledBackground);
    cabecalho->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-weight: bold;").arg(kVermelhoCabecalho.name()));
    cabecalho->setGeometry(0, 0, 505, 22);
    rotulo(cabecalho, "lbListaGravacao", QStringLiteral("  Lista de Gravação"), QRect(0, 0, 180, 22));
    rotulo(cabecalho, "lbBufferizando", QStringLiteral("Bufferizando:"), QRect(200, 0, 90, 22));
    // Only the two value labels are kept as members; the caption labels stay unreferenced, owned
    // by the header.
    lbTamanhoBuffer_ = rotulo(cabecalho, "lbTamanhoBuffer", QStringLiteral("0"), QRect(296, 0, 44, 22));
    rotulo(cabecalho, "lbReconectando", QStringLiteral("Reconectando:"), QRect(340, 0, 112, 22));
    lbTentativas_ = rotulo(cabecalho, "lbTentativas", QStringLiteral("0"), QRect(455, 0, 45, 22));

    // The model is parented to the panel, so it is destroyed along with it.
    modelo_ = new engine::GridGravandoModel(this);
    GridGravando = new QTableView(this);
    GridGravando->setObjectName(QStringLiteral("GridGravando"));
    GridGravando->setModel(modelo_);
    GridGravando->verticalHeader()->hide();
    GridGravando->setGeometry(0, 24, 505, 210);

    auto* voltar = new QPushButton(QStringLiteral("Voltar"), this);
    voltar->setObjectName(QStringLiteral("PVoltarDebug"));
    voltar->setGeometry(420, 238, 80, 24);
    // Voltar only hides the panel; the table keeps its contents for the next mostra.
    connect(voltar, &QPushButton::clicked, this, &QWidget::hide);
    auto* cores = new QPushButton(QStringLiteral("..."), this);
    cores->setObjectName(QStringLiteral("btnConfigSpect"));
    cores->setToolTip(QStringLiteral("Configurar cores spectrum"));
    cores->setGeometry(388, 238, 26, 24);
    // Signal-to-signal connection: the click is re-emitted as btnConfigSpectClick, which
    // ConfigArea routes to the spectrum colour panel.
    connect(cores, &QPushButton::clicked, this, &ProgrammerPanel::btnConfigSpectClick);
}

void ProgrammerPanel::mostra() {
    // The widths are applied on every show, so any column the operator resized goes back to its
    // default. kLargurasColunas is sized by NumColunas, so an entry left out of its initialiser
    // would be a width of 0.
    for (int c = 0; c < engine::GridGravandoModel::NumColunas; ++c) {
        GridGravando->setColumnWidth(c, kLargurasColunas[c]);
    }
    // raise comes before show so the panel appears above the column widgets that share its parent.
    raise();
    show();
}

void ProgrammerPanel::aplica(const engine::AlteracaoLista& alteracao) {
    modelo_->aplica(alteracao);
}

void ProgrammerPanel::lbTentativas(const QString& texto) {
    lbTentativas_->setText(texto);
}

void ProgrammerPanel::lbTamanhoBuffer(const QString& texto) {
    lbTamanhoBuffer_->setText(texto);
}

} // namespace ui
