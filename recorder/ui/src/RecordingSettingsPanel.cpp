/*
 * Builds a settings page for recording files and a disabled language list, and copies those values
 * between its widgets and a config::Settings object. The file group holds the auto-record flag,
 * the number of days, the length of each file in minutes, the direct-copy flag, and the tips and
 * Save buttons. liga attaches the settings and a message sink, then fills the widgets at once.
 * BSalvarArqClick writes the widgets back, emits copiaDiretaAlterada and shows a restart notice
 * whose text is read from a label on labelOwner_. Without settings, loading does nothing and Save
 * only shows the notice.
 */
#include "ui/RecordingSettingsPanel.h"

#include "common/MessageSink.h"
#include "config/Settings.h"
#include "ui/ConfigAreaStyle.h"
#include "ui/MessageBoxSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace ui {

// labelOwner_ is bound by reference, so the widget passed in must outlive this panel; it parents
// the owned message boxes and holds the caption label that Save looks up.
RecordingSettingsPanel::RecordingSettingsPanel(QWidget& labelOwner, QWidget* parent)
    : QWidget(parent), labelOwner_(labelOwner) {
    setObjectName(QStringLiteral("PConfiguracaoArquivo"));
    setStyleSheet(ConfigAreaStyle::styleSheet());

    auto* arquivo = new QGroupBox(QStringLiteral("Configuração do arquivo"), this);
    arquivo->setObjectName(QStringLiteral("GrupoConfiguracaoArquivo"));
    auto* tempo = new QGroupBox(QStringLiteral("Tempo de gravação:"), arquivo);
    tempo->setObjectName(QStringLiteral("GrupoTempoGravacao"));

    CheckAutoGravar = new QCheckBox(QStringLiteral("Auto gravar"), tempo);
    CheckAutoGravar->setObjectName(QStringLiteral("CheckAutoGravar"));
    EditDias = new QSpinBox(tempo);
    EditDias->setObjectName(QStringLiteral("EditDias"));
    // At least one day; no upper limit of its own.
    EditDias->setRange(1, std::numeric_limits<int>::max());
    EditDias->setValue(30);
    EditDias->setFixedWidth(70);
    EditTempoGravaArq = new QSpinBox(tempo);
    EditTempoGravaArq->setObjectName(QStringLiteral("EditTempoGravaArq"));
    EditTempoGravaArq->setRange(kTempoMinimo, kTempoMaximo);
    // The minimum is only a starting value; CarregaControlesConfiguracao replaces it once settings
    // are attached.
    EditTempoGravaArq->setValue(kTempoMinimo);
    EditTempoGravaArq->setFixedWidth(56);

    auto* linhaDias = new QHBoxLayout;
    linhaDias->addWidget(CheckAutoGravar);
    linhaDias->addSpacing(16);
    linhaDias->addWidget(EditDias);
    linhaDias->addWidget(new QLabel(QStringLiteral("Dias"), tempo));
    linhaDias->addStretch(1);
    auto* linhaTempo = new QHBoxLayout;
    linhaTempo->addWidget(new QLabel(QStringLiteral("Gerar arquivos de"), tempo));
    linhaTempo->addWidget(EditTempoGravaArq);
    linhaTempo->addWidget(new QLabel(QStringLiteral("minutos"), tempo));
    linhaTempo->addStretch(1);
    auto* tempoLayout = new QVBoxLayout(tempo);
    tempoLayout->setContentsMargins(8, 6, 8, 6);
    tempoLayout->addLayout(linhaDias);
    tempoLayout->addLayout(linhaTempo);

    CheckCopiaDireta = new QCheckBox(QStringLiteral("Cópia direta da streaming (sem recodificar)"), arquivo);
    CheckCopiaDireta->setObjectName(QStringLiteral("CheckCopiaDireta"));
    CheckCopiaDireta->setToolTip(QStringLiteral(
        "A rádio cuja streaming já vem no formato, bitrate e samplerate pedidos é gravada como chega, "
        "sem recodificar;\nas outras são codificadas. Vale a partir do próximo arquivo de cada rádio, "
        "depois de Salvar."));
    auto* opcoes = new QVBoxLayout;
    opcoes->addWidget(tempo);
    opcoes->addWidget(CheckCopiaDireta);

    BDicasFormato = new QPushButton(QStringLiteral("Dicas de Formato"), arquivo);
    BDicasFormato->setObjectName(QStringLiteral("BDicasFormato"));
    BDicasFormato->setFixedSize(130, 24);
    connect(BDicasFormato, &QPushButton::clicked, this, &RecordingSettingsPanel::BDicasFormatoClick);
    BSalvarArq = new QPushButton(QStringLiteral("Salvar"), arquivo);
    BSalvarArq->setObjectName(QStringLiteral("BSalvarArq"));
    BSalvarArq->setFixedSize(130, 24);
    connect(BSalvarArq, &QPushButton::clicked, this, &RecordingSettingsPanel::BSalvarArqClick);
    auto* botoes = new QVBoxLayout;
    botoes->addWidget(BDicasFormato);
    botoes->addWidget(BSalvarArq);
    botoes->addStretch(1);
    auto* arquivoLayout = new QHBoxLayout(arquivo);
    arquivoLayout->setContentsMargins(6, 8, 6, 6);
    arquivoLayout->addLayout(opcoes, 1);
    arquivoLayout->addLayout(botoes);

    auto* idioma = new QGroupBox(QStringLiteral("Idioma"), this);
    idioma->setObjectName(QStringLiteral("GrupoIdioma"));
    CBIdiomas = new QComboBox(idioma);
    CBIdiomas->setObjectName(QStringLiteral("CBIdiomas"));
    // A language takes effect at the next start only: the list is shown, not changed here.
    CBIdiomas->setEnabled(false);
    auto* idiomaLayout = new QHBoxLayout(idioma);
    idiomaLayout->setContentsMargins(6, 8, 6, 6);
    idiomaLayout->addWidget(CBIdiomas, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(arquivo);
    layout->addWidget(idioma);
    // The owned sink is made the default here and liga falls back to it on null, so messages_ is
    // never null when BSalvarArqClick runs.
    ownMessages_ = std::make_unique<MessageBoxSink>(&labelOwner_);
    messages_ = ownMessages_.get();
}

RecordingSettingsPanel::~RecordingSettingsPanel() = default;

// Both pointers are replaced on every call and the widgets are reloaded at once, so a second call
// with other settings shows their values straight away.
void RecordingSettingsPanel::liga(config::Settings* settings, common::MessageSink* messages) {
    settings_ = settings;
    messages_ = messages != nullptr ? messages : ownMessages_.get();
    CarregaControlesConfiguracao();
}

// Flags are stored as strings, and only an exact "S" checks a box, so "s" or an empty string
// unchecks it. QSpinBox::setValue clamps to the box's range: for example, a stored day count of 0
// shows as 1, and the next Save then writes 1.
void RecordingSettingsPanel::CarregaControlesConfiguracao() {
    if (settings_ == nullptr)
        return;
    CheckAutoGravar->setChecked(settings_->sAutoGravarSalvar == QLatin1String("S"));
    EditDias->setValue(settings_->iDiasGravarSalvar);
    EditTempoGravaArq->setValue(settings_->iTempoGravarSalvar);
    CheckCopiaDireta->setChecked(settings_->sCopiaDireta == QLatin1String("S"));
}

// The settings fields are written only when settings are attached, but the restart notice is shown
// either way.
void RecordingSettingsPanel::BSalvarArqClick() {
    if (settings_ != nullptr) {
        // The language list is filled at start-up; while it is empty the stored index stays.
        if (CBIdiomas->currentIndex() >= 0)
            settings_->iIdioma = CBIdiomas->currentIndex();
        settings_->iDiasGravarSalvar = EditDias->value();
        settings_->iTempoGravarSalvar = EditTempoGravaArq->value();
        settings_->sAutoGravarSalvar =
            CheckAutoGravar->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
        settings_->sCopiaDireta = CheckCopiaDireta->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
        // The signal fires on every save with settings attached, changed or not, so a receiver
        // always gets the current direct-copy state after Salvar.
        emit copiaDiretaAlterada(CheckCopiaDireta->isChecked());
    }
    // Only direct children of labelOwner_ are searched; if the label is missing, the message shown
    // is just ".".
    const auto* rotulo = labelOwner_.findChild<QLabel*>(
        QStringLiteral("lblReinicieAplicativoParaAlteracoesTenhamEfeito"), Qt::FindDirectChildrenOnly);
    messages_->showMessage((rotulo != nullptr ? rotulo->text() : QString()) + QLatin1Char('.'),
                           common::MessageKind::Information, QStringLiteral("Audivane"));
}

} // namespace ui
