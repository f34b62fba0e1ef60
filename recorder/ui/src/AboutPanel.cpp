/*
 * Builds the About panel's scrolling credits: a ScrollingText child that covers the PSobre panel,
 * drawn as white 12 px Verdana on black and fed the fixed lines from linhas. Blank QStrings in the
 * list become empty rows between the blocks of text.
 */
#include "ui/AboutPanel.h"

#include "widgets/ScrollingText.h"

#include <QWidget>

namespace ui::AboutPanel {

// The last line but one is read from kSiteFabricante as Latin-1; every other line is a literal.
QStringList linhas() {
    return {
        QStringLiteral("Audivane"),
        QString(),
        QStringLiteral("Versão 2016"),
        QString(),
        QStringLiteral("O Audivane grava sem parar as rádios da internet"),
        QStringLiteral("que você escolher, dia e noite, em arquivos"),
        QStringLiteral("separados por data e hora, e guarda cada um"),
        QStringLiteral("pelo tempo que a lei ou a sua empresa pedir."),
        QString(),
        QStringLiteral("© 2016 Audivane. Todos os direitos reservados."),
        QString(),
        QStringLiteral("Audivane"),
        QLatin1String(kSiteFabricante),
        QStringLiteral("contato@audivane.example"),
    };
}

widgets::ScrollingText* monta(QWidget& PSobre) {
    auto* texto = new widgets::ScrollingText(&PSobre);
    texto->setObjectName(QStringLiteral("TextoSobre"));
    // The text's geometry is set only here, to the panel's rect at the time of the call.
    texto->setGeometry(PSobre.rect());
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(12);
    texto->setFont(fonte);
    QPalette cores = texto->palette();
    cores.setColor(QPalette::Window, Qt::black);
    cores.setColor(QPalette::WindowText, Qt::white);
    texto->setPalette(cores);
    texto->setInterval(50);
    texto->setSteps(500);
    texto->setLines(linhas());
    return texto;
}

} // namespace ui::AboutPanel
