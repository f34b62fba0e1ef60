/*
 * Builds the readout strip. LED-style fields show the recording duration (days, then hh:mm:ss) and
 * the used and free disk space, and a bar shows the percentage used. leituraContagem and
 * leituraDisco only display the text and numbers they receive, apart from working out the used
 * space. The panel has a fixed size of 418 × 54 px, and every child sits at fixed coordinates
 * inside it.
 */
#include "ui/ReadoutPanel.h"

#include "widgets/LedLabel.h"

#include <QLabel>
#include <QProgressBar>

namespace ui {

namespace {

// Captions are right-aligned so their text ends beside the LED field to their right.
QLabel* legenda(QWidget* pai, const char* nome, const QString& texto, QRect onde) {
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QString::fromLatin1(nome));
    l->setGeometry(onde);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

widgets::LedLabel* led(QWidget* pai, const char* nome, int caracteres, const QString& texto, QRect onde) {
    auto* l = new widgets::LedLabel(pai, caracteres);
    l->setObjectName(QString::fromLatin1(nome));
    l->setGeometry(onde);
    l->setText(texto);
    return l;
}

} // namespace

ReadoutPanel::ReadoutPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnLeituras"));
    legenda(this, "LDuracao", QStringLiteral("Duração:"), QRect(0, 0, 60, 17));
    LDias = led(this, "LDias", 2, QStringLiteral("00"), QRect(64, 0, 30, 17));
    legenda(this, "Label4", QStringLiteral("dias e"), QRect(94, 0, 40, 17));
    LTempo = led(this, "LTempo", 8, QStringLiteral("00:00:00"), QRect(138, 0, 96, 17));
    // "horas" comes after the time field, so it is the one caption re-aligned to the left, against
    // the field it follows.
    auto* horas = legenda(this, "Label6", QStringLiteral("horas"), QRect(238, 0, 40, 17));
    horas->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    legenda(this, "LEspaco", QStringLiteral("Espaço ocupado:"), QRect(0, 20, 96, 17));
    LOcupado = led(this, "LOcupado", 10, QStringLiteral("0 MB"), QRect(100, 20, 110, 17));
    legenda(this, "LEspacoOcupado", QStringLiteral("Espaço livre:"), QRect(214, 20, 90, 17));
    LLivre = led(this, "LLivre", 10, QStringLiteral("0 MB"), QRect(308, 20, 110, 17));

    BarraProgressoEspaco = new QProgressBar(this);
    BarraProgressoEspaco->setObjectName(QStringLiteral("BarraProgressoEspaco"));
    BarraProgressoEspaco->setRange(0, 100);
    BarraProgressoEspaco->setValue(0);
    BarraProgressoEspaco->setTextVisible(true);
    BarraProgressoEspaco->setAlignment(Qt::AlignCenter);
    BarraProgressoEspaco->setGeometry(0, 40, 418, 14);

    // The bar's caption comes from a hidden label, which the language files translate.
    lblEspacoOcupado = new QLabel(QStringLiteral("Espaço ocupado"), this);
    lblEspacoOcupado->setObjectName(QStringLiteral("lblEspacoOcupado"));
    lblEspacoOcupado->hide();
    // Until the first disk reading, the bar shows the caption alone, with no percentage.
    BarraProgressoEspaco->setFormat(lblEspacoOcupado->text());
    setFixedSize(418, 54);
}

void ReadoutPanel::leituraContagem(const QString& dias, const QString& tempo) {
    LDias->setText(dias);
    LTempo->setText(tempo);
}

void ReadoutPanel::leituraDisco(qint32 livreMB, qint32 totalMB, int percentual) {
    LLivre->setText(QString::number(livreMB) + QStringLiteral(" MB"));
    // The used space is derived here: with 1000 MB in total and 250 MB free, the field shows "750
    // MB".
    LOcupado->setText(QString::number(totalMB - livreMB) + QStringLiteral(" MB"));
    BarraProgressoEspaco->setValue(percentual);
    // The caption is re-read from the hidden label on each reading, so a translated text takes
    // effect. For example, 42 shows as "Espaço ocupado: 42%".
    BarraProgressoEspaco->setFormat(lblEspacoOcupado->text() + QStringLiteral(": ") +
                                    QString::number(percentual) + QStringLiteral("%"));
}

} // namespace ui
