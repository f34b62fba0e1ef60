/*
 * Builds the configuration area: a frameless scroll area on the same rectangle where the skin
 * draws its well (46, 284, 522, 266), with a column that holds the station editor above the
 * recording settings. The programmer panel and the spectrum colour panel are created hidden over
 * the same content widget, and every piece comes back in Parts. The programmer panel's colour
 * button opens the colour panel through a signal-to-slot connection made here.
 */
#include "ui/ConfigArea.h"

#include "ui/ProgrammerPanel.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/StationEditor.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui::ConfigArea {

Parts monta(QWidget& janela, TSpectrumAbout& spectrum) {
    Parts p;
    p.ScrollBoxConfig = new QScrollArea(&janela);
    p.ScrollBoxConfig->setObjectName(QStringLiteral("ScrollBoxConfig"));
    p.ScrollBoxConfig->setGeometry(46, 284, 522, 266);
    p.ScrollBoxConfig->setFrameShape(QFrame::NoFrame);
    p.ScrollBoxConfig->verticalScrollBar()->setSingleStep(5);
    p.ScrollBoxConfig->setWidgetResizable(true);
    auto* conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("PConfigArq"));
    conteudo->setAttribute(Qt::WA_StyledBackground);
    conteudo->setMinimumSize(505, 262);
    p.GrupoEnderecoStreaming = new StationEditor(janela, conteudo);
    p.PConfiguracaoArquivo = new RecordingSettingsPanel(janela, conteudo);
    auto* colunas = new QVBoxLayout(conteudo);
    // Taller than the area: the area scrolls.
    colunas->setSizeConstraint(QLayout::SetMinimumSize);
    // The extra 10 px at the bottom keeps the last panel clear of the scroll area's lower edge.
    colunas->setContentsMargins(2, 2, 2, 10);
    colunas->addWidget(p.GrupoEnderecoStreaming);
    colunas->addWidget(p.PConfiguracaoArquivo);
    p.ScrollBoxConfig->setWidget(conteudo);
    // These two panels are created after setWidget and are never added to the layout, so they
    // float over the column at their own geometry instead of taking part in it.
    p.pnDebugProgramacao = new ProgrammerPanel(conteudo);
    p.pnDebugProgramacao->hide();
    p.pnConfigSpectrum = new SpectrumColorPanel(spectrum, conteudo);
    p.pnConfigSpectrum->hide();
    QObject::connect(p.pnDebugProgramacao, &ProgrammerPanel::btnConfigSpectClick, p.pnConfigSpectrum,
                     &SpectrumColorPanel::btnConfigSpectClick);
    return p;
}

} // namespace ui::ConfigArea
