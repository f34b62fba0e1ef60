/*
 * Builds and runs the main recorder window. It has a skinned face whose outline comes from a
 * key-coloured mask, the station name and status LEDs, a display with spectrum views, and a
 * configuration area uncovered by changing the window height. Two lists are kept: estacoes_, the
 * configured stations stepped through with the arrows, and lista_, a mirror of the engine's
 * streams kept current by aplicaAlteracao and matched to a station by trimmed name. From these it
 * decides which channel is audible, reported through volumeCanal, and whether the offline banner
 * shows. Hidden labels hold message texts that are read back by name.
 */
#include "ui/TFrmPrincipal.h"

#include "common/Text.h"
#include "ui/AboutPanel.h"
#include "ui/ConfigArea.h"
#include "ui/FormatTips.h"
#include "ui/ProgrammerPanel.h"
#include "ui/ReadoutPanel.h"
#include "ui/RecorderSkin.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumColorPanel.h"
#include "ui/SpectrumViews.h"
#include "ui/StationEditor.h"
#include "ui/TrayIcon.h"
#include "widgets/ImageButton.h"
#include "widgets/LedLabel.h"
#include "widgets/ScrollingText.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSystemTrayIcon>

namespace ui {

namespace {

// Where the hidden message labels sit: outside the client area, for the language files.
constexpr int kRotulosLeft = 624;

// Colours for the offline banner's LED text.
const widgets::LedColors kLedVermelho{QColor(255, 60, 40), QColor(255, 60, 40, 26), QColor(14, 4, 4)};

// The pressed image is drawn from the same glyph with its flag set, and the released image also
// fills the third slot; the width sizes both drawings.
widgets::ImageButton* botao(QWidget* pai, const char* nome, RecorderSkin::Glyph glifo, QRect onde,
                            const QString& dica) {
    auto* b = new widgets::ImageButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    const QPixmap normal = RecorderSkin::button(onde.width(), glifo, false);
    b->setImages(normal, RecorderSkin::button(onde.width(), glifo, true), normal);
    b->setHoverHighlight(true);
    b->setGeometry(onde);
    b->setToolTip(dica);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget* painel(QWidget* pai, const char* nome, QRect onde) {
    auto* p = new QWidget(pai);
    p->setObjectName(QString::fromLatin1(nome));
    // Needed for a plain QWidget to paint the background its style sheet gives it.
    p->setAttribute(Qt::WA_StyledBackground);
    p->setGeometry(onde);
    return p;
}

widgets::LedLabel* led(QWidget* pai, const char* nome, int caracteres, QRect onde) {
    auto* l = new widgets::LedLabel(pai, caracteres);
    l->setObjectName(QString::fromLatin1(nome));
    l->setGeometry(onde);
    return l;
}

} // namespace

// Order matters: the outline must exist before setAltura masks the window, and the face label is
// created first so the controls added later stack above it.
TFrmPrincipal::TFrmPrincipal(bool modoDiagnostico, QWidget* parent)
    : widgets::SkinnedWindow(parent), ModoDiagnostico_(modoDiagnostico) {
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(QStringLiteral("Audivane 2016"));
    setStyleSheet(RecorderSkin::styleSheet());

    // The face: key-coloured pixels are cut out of the window's outline.
    face_ = RecorderSkin::face(QSize(kLargura, kAlturaExpandida));
    face_.setMask(face_.createMaskFromColor(RecorderSkin::kKeyColor, Qt::MaskInColor));
    // The log panel below the face, at the diagnostic height, is not cut.
    contorno_ =
        QRegion(face_.mask()) | QRegion(0, kAlturaExpandida, kLargura, kAlturaDiagnostico - kAlturaExpandida);

    // Presses on the face and the footer reach the window, which starts the system move.
    auto* skin = new QLabel(this);
    skin->setObjectName(QStringLiteral("Skin"));
    skin->setPixmap(face_);
    skin->setGeometry(0, 0, kLargura, kAlturaExpandida);
    skin->setAttribute(Qt::WA_TransparentForMouseEvents);
    Skin = skin;

    montaTopo();
    montaDisplay();
    montaConfiguracao();
    montaRotulosOcultos();

    // The footer strip shows only while RetraiArea animates the window shorter.
    imgRodape = new QLabel(this);
    imgRodape->setObjectName(QStringLiteral("imgRodape"));
    imgRodape->setPixmap(RecorderSkin::footer(QSize(kLargura, 10)));
    imgRodape->setGeometry(0, 544, kLargura, 10);
    imgRodape->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgRodape->hide();

    // Tray signals drive the same recording toggle and close path as the window's buttons.
    bandeja_ = new TrayIcon(*this, this);
    connect(bandeja_, &TrayIcon::alternaGravacao, this, &TFrmPrincipal::alternaGravacao);
    connect(bandeja_, &TrayIcon::fechar, this, &QWidget::close);

    // Keys reach the window before its controls (the hidden shortcut).
    qApp->installEventFilter(this);

    // Diagnostic mode opens at the tallest height, which uncovers the log panel.
    if (ModoDiagnostico_) {
        setAltura(kAlturaDiagnostico);
        pnDEBUG->show();
    } else {
        setAltura(kAlturaExpandida);
    }
    centerOnScreen();
}

void TFrmPrincipal::montaTopo() {
    using G = RecorderSkin::Glyph;
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setPixmap(RecorderSkin::logo(QSize(150, 22)));
    logo->setGeometry(10 + 14, 4, 150, 22);
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The arrows on either side of the name step through the configured stations.
    LabelNomeStreaming = led(this, "LabelNomeStreaming", 39, QRect(98, 33, 433, 17));
    BVoltarStreaming = botao(this, "BVoltarStreaming", G::Previous, QRect(76, 36, 16, 16),
                             QStringLiteral("Streaming anterior"));
    BAvancarStreaming = botao(this, "BAvancarStreaming", G::Next, QRect(524, 36, 16, 16),
                              QStringLiteral("Próxima streaming"));
    connect(BVoltarStreaming, &QAbstractButton::clicked, this, &TFrmPrincipal::BVoltarStreamingClick);
    connect(BAvancarStreaming, &QAbstractButton::clicked, this, &TFrmPrincipal::BAvancarStreamingClick);

    // The two sound buttons share one spot, only one is visible at a time, and both call the same
    // toggle.
    BSomAtivo = botao(this, "BSomAtivo", G::SoundOn, QRect(34, 46, 26, 26), QStringLiteral("Som ativado"));
    BSomDesativo =
        botao(this, "BSomDesativo", G::SoundOff, QRect(34, 46, 26, 26), QStringLiteral("Som desativado"));
    BSomDesativo->hide();
    connect(BSomAtivo, &QAbstractButton::clicked, this, &TFrmPrincipal::BSomAtivoClick);
    connect(BSomDesativo, &QAbstractButton::clicked, this, &TFrmPrincipal::BSomAtivoClick);

    tbVolume = new QSlider(Qt::Vertical, this);
    tbVolume->setObjectName(QStringLiteral("tbVolume"));
    // Divided by 100 into a channel volume, so the starting 50 gives 0.5.
    tbVolume->setRange(0, 100);
    tbVolume->setValue(50);
    tbVolume->setGeometry(35, 76, 26, 62);
    connect(tbVolume, &QSlider::valueChanged, this, &TFrmPrincipal::tbVolumeChange);

    auto* sobre = botao(this, "BSobre", G::About, QRect(546, 46, 26, 26), QStringLiteral("Sobre"));
    connect(sobre, &QAbstractButton::clicked, this, &TFrmPrincipal::BSobreClick);

    // Record and stop also share a spot and are swapped by setGravando.
    BAtivar = botao(this, "BAtivar", G::Record, QRect(28, 186, 36, 36), QStringLiteral("Gravar"));
    BDesativar = botao(this, "BDesativar", G::Stop, QRect(28, 186, 36, 36), QStringLiteral("Parar"));
    BDesativar->hide();
    connect(BAtivar, &QAbstractButton::clicked, this, &TFrmPrincipal::alternaGravacao);
    connect(BDesativar, &QAbstractButton::clicked, this, &TFrmPrincipal::alternaGravacao);
    BFecharGerarNovo = botao(this, "BFecharGerarNovo", G::Cut, QRect(546, 122, 26, 26),
                             QStringLiteral("Finalizar arquivo atual e gerar novo arquivo de gravação"));
    BFecharGerarNovo->hide();
    connect(BFecharGerarNovo, &QAbstractButton::clicked, this, &TFrmPrincipal::cortaArquivoExibido);

    auto* config =
        botao(this, "BConfigArq", G::Settings, QRect(547, 198, 26, 26), QStringLiteral("Configurações"));
    connect(config, &QAbstractButton::clicked, this, &TFrmPrincipal::BConfigArqClick);
    // Both retract buttons act exactly like the settings button.
    for (const auto& [nome, x] : {std::pair{"BRetrairArea1", 30}, std::pair{"BRetrairArea2", 570}}) {
        auto* r = botao(this, nome, G::Retract, QRect(x, 526, 20, 20), QStringLiteral("Configurações"));
        connect(r, &QAbstractButton::clicked, this, &TFrmPrincipal::BConfigArqClick);
    }
    auto* minimizar =
        botao(this, "JvImage1", G::Minimize, QRect(536, 6, 20, 20), QStringLiteral("Minimizar"));
    connect(minimizar, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    auto* ocultar = botao(this, "BOcultar", G::Hide, QRect(557, 6, 20, 20), QStringLiteral("Ocultar"));
    connect(ocultar, &QAbstractButton::clicked, this, &TFrmPrincipal::BOcultarClick);
    auto* sair = botao(this, "BSair", G::Close, QRect(577, 6, 20, 20), QStringLiteral("Sair"));
    connect(sair, &QAbstractButton::clicked, this, &QWidget::close);

    LabelStatus = led(this, "LabelStatus", 41, QRect(80, 226, 455, 17));

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("JvLabel1"));
    // A click opens the maker's site in the default browser.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#8c939c; text-decoration:none\">"
                                 "Audivane - gravação contínua de rádios da internet</a>")
                      .arg(QLatin1String(AboutPanel::kSiteFabricante)));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignCenter);
    link->setGeometry(84, 252, 445, 16);
    link->setCursor(Qt::PointingHandCursor);
}

void TFrmPrincipal::montaDisplay() {
    PDisplay = painel(this, "PDisplay", QRect(75, 55, 465, 168));
    pnSpectrumPBox = painel(PDisplay, "pnSpectrumPBox", QRect(4, 2, 457, 89));
    // Both spectrum panels take the same place; SpectrumViews decides which one shows.
    pnSpectrum3D = painel(PDisplay, "pnSpectrum3D", QRect(4, 2, 457, 89));
    SpectrumPBox = new SpectrumBox(pnSpectrumPBox);
    visoes_ = new SpectrumViews(
        *pnSpectrumPBox, *SpectrumPBox, *pnSpectrum3D,
        [this]() -> std::optional<quint32> {
            if (IndiceStreamingAtual_ < 0 || IndiceStreamingAtual_ >= static_cast<int>(lista_.size())) {
                return std::nullopt;
            }
            return lista_[static_cast<std::size_t>(IndiceStreamingAtual_)].HandleID;
        },
        this);
    // Starts hidden; AtualizaStreamingSelecionado shows the views only for a connected stream.
    visoes_->esconde();
    LFormato = led(PDisplay, "LFormato", 36, QRect(58, 93, 350, 17));
    leituras_ = new ReadoutPanel(PDisplay);
    leituras_->move(24, 113);

    pnStreamingOffLine = painel(PDisplay, "pnStreamingOffLine", QRect(43, 30, 376, 51));
    auto* offline = led(pnStreamingOffLine, "LabelStreamingOffLine", 17, QRect(0, 0, 376, 51));
    offline->setColors(kLedVermelho);
    offline->setText(QStringLiteral("STREAMING OFFLINE"));
    pnStreamingOffLine->hide();

    // The about panel covers the display's place, and BSobreClick shows one or the other.
    PSobre = painel(this, "PSobre", QRect(75, 55, 466, 170));
    textoSobre_ = AboutPanel::monta(*PSobre);
    PSobre->hide();
}

void TFrmPrincipal::montaConfiguracao() {
    const ConfigArea::Parts area = ConfigArea::monta(*this, SpectrumPBox->renderizador());
    ScrollBoxConfig = area.ScrollBoxConfig;
    GrupoEnderecoStreaming = area.GrupoEnderecoStreaming;
    PConfiguracaoArquivo = area.PConfiguracaoArquivo;
    pnDebugProgramacao = area.pnDebugProgramacao;
    pnConfigSpectrum = area.pnConfigSpectrum;
    connect(PConfiguracaoArquivo, &RecordingSettingsPanel::BDicasFormatoClick, this,
            &TFrmPrincipal::BDicasFormatoClick);

    QPushButton* voltar = nullptr;
    // FormatTips::painel fills voltar through its reference argument, so the connect below reaches
    // the real button.
    PFormatos = FormatTips::painel(this, voltar);
    connect(voltar, &QPushButton::clicked, this, &TFrmPrincipal::BVoltarDicasFormatosClick);

    // Lies in the band that only the diagnostic height uncovers.
    pnDEBUG = painel(this, "pnDEBUG", QRect(1, 567, 609, 197));
    auto* rotuloLog = new QLabel(QStringLiteral("Log"), pnDEBUG);
    rotuloLog->setGeometry(3, 2, 60, 20);
    auto* excluir = new QPushButton(QStringLiteral("Excluir todos os arquivos"), pnDEBUG);
    excluir->setObjectName(QStringLiteral("BExcluirTodos"));
    excluir->setGeometry(440, 1, 165, 22);
    connect(excluir, &QPushButton::clicked, this, &TFrmPrincipal::BExcluirTodosClick);
    mLog = new QPlainTextEdit(pnDEBUG);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setGeometry(3, 25, 604, 169);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setTabChangesFocus(false);
    pnDEBUG->hide();
}

void TFrmPrincipal::montaRotulosOcultos() {
    const std::pair<const char*, const char*> rotulos[] = {
        {"lblNecessarioPararGravacaoFinalizarSistema",
         "É necessario parar a gravação para finalizar o sistema"},
        {"lblNecessarioPararGravacaoAntesDesligarWindows",
         "É necessário parar a gravação antes de desligar o Windows!"},
        {"lblGravar", "Gravar"},
        {"lblParar", "Parar"},
        {"lblOcultar", "Ocultar"},
        {"lblRestaurar", "Restaurar"},
    };
    // The labels stack 16 pixels apart from the top, all hidden.
    int y = 0;
    for (const auto& [nome, texto] : rotulos) {
        auto* l = new QLabel(QString::fromUtf8(texto), this);
        l->setObjectName(QString::fromLatin1(nome));
        l->move(kRotulosLeft, y);
        l->hide();
        y += 16;
    }
}

QString TFrmPrincipal::rotulo(const char* nome) const {
    // An unknown name yields an empty string.
    const auto* l = findChild<QLabel*>(QString::fromLatin1(nome));
    return l != nullptr ? l->text() : QString();
}

void TFrmPrincipal::setAltura(int altura) {
    // The mask is the outline cut to the new height, so a taller window uncovers more of it.
    setFixedSize(kLargura, altura);
    setMask(contorno_ & QRegion(0, 0, kLargura, altura));
}

void TFrmPrincipal::setEstacoes(std::vector<engine::Estacao> estacoes) {
    // Selection restarts at the first station. An empty list leaves both arrows disabled and the
    // name blank.
    estacoes_ = std::move(estacoes);
    registroAtual_ = 0;
    AtualizaStreamingSelecionado();
}

void TFrmPrincipal::MostraStatus(const QString& texto, bool rolar) {
    // Accents are stripped and letters upper-cased for the LED face.
    const QString t = common::RemoveAcentos(texto).toUpper();
    if (rolar) {
        // Scrolling text is led by one more space than the LED holds, so it enters from the right
        // edge: if characters() is 41, as passed when LabelStatus is built, that is 42 spaces.
        LabelStatus->setText(QString(LabelStatus->characters() + 1, u' ') + t);
        LabelStatus->setAlignment(Qt::AlignLeft);
    } else {
        LabelStatus->setText(t);
        LabelStatus->setAlignment(Qt::AlignHCenter);
    }
    // Setting the interval puts the scroll back at its first step.
    LabelStatus->setScrollInterval(rolar ? 300 : 0);
    LabelStatus->update();
}

void TFrmPrincipal::AtualizaStreamingSelecionado() {
    // IndiceStreamingAtual_ starts as the configured station's index; while recording it is
    // replaced by the matching index in lista_.
    const int anterior = IndiceStreamingAtual_;
    IndiceStreamingAtual_ = registroAtual_;
    const int total = static_cast<int>(estacoes_.size());
    // The arrows follow the configured index: back from the second station on, forward up to the
    // one before last.
    BVoltarStreaming->setEnabled(IndiceStreamingAtual_ > 0);
    BAvancarStreaming->setEnabled(IndiceStreamingAtual_ < total - 1);
    if (registroAtual_ < 0 || registroAtual_ >= total) {
        LabelNomeStreaming->setText({});
        return;
    }
    const engine::Estacao& e = estacoes_[static_cast<std::size_t>(registroAtual_)];
    LabelNomeStreaming->setText(common::RemoveAcentos(e.Descricao).toUpper());
    pnStreamingOffLine->hide();
    pnStreamingOffLine->lower();
    visoes_->esconde();
    // When not recording, no stream is looked up and the format LED is cleared.
    if (!gravando_) {
        LFormato->setText({});
        emit indiceStreamingAlterado(IndiceStreamingAtual_);
        return;
    }
    bool conectado = false;
    // The engine's stream is found by comparing its name with the description, both trimmed. With
    // no match, the index is kept and the stream counts as offline.
    for (std::size_t i = 0; i < lista_.size(); ++i) {
        if (lista_[i].Nome.trimmed() == e.Descricao.trimmed()) {
            conectado = lista_[i].Conectado;
            IndiceStreamingAtual_ = static_cast<int>(i);
            CanalSpectrum_ = lista_[i].HandleID;
            SpectrumPBox->setCanal(CanalSpectrum_);
            break;
        }
    }
    emit indiceStreamingAlterado(IndiceStreamingAtual_);
    // For a connected stream, its volume is set, the spectrum is shown and the status scrolls the
    // description and address.
    if (conectado) {
        AjustaSomStreaming(IndiceStreamingAtual_);
        visoes_->mostra();
        MostraStatus(e.Descricao + QStringLiteral(" - ") + e.Caminho, true);
        LFormato->setText(e.Formato + QStringLiteral(": ") + e.Bitrate + QStringLiteral(" kbps ") +
                          e.Samplerate + QStringLiteral(" Hz "));
        return;
    }
    pnStreamingOffLine->raise();
    pnStreamingOffLine->show();
    LFormato->setText({});
    MostraStatus({}, false);
    // With sound on, the previously shown stream is silenced if it was connected, so picking an
    // offline station leaves that one mute.
    if (SomAtivo_ == 1 && anterior >= 0 && anterior < static_cast<int>(lista_.size()) &&
        lista_[static_cast<std::size_t>(anterior)].Conectado) {
        emit volumeCanal(lista_[static_cast<std::size_t>(anterior)].HandleID, 0.0F);
    }
}

void TFrmPrincipal::AjustaSomStreaming(int indice) {
    if (lista_.empty() || indice < 0 || indice >= static_cast<int>(lista_.size())) {
        return;
    }
    // With sound on and the offline banner hidden, every other channel is muted and the chosen one
    // gets the slider value over 100. While the banner shows, nothing changes.
    if (SomAtivo_ == 1) {
        if (!pnStreamingOffLine->isHidden()) {
            return;
        }
        for (std::size_t i = 0; i < lista_.size(); ++i) {
            if (static_cast<int>(i) != indice) {
                emit volumeCanal(lista_[i].HandleID, 0.0F);
            }
        }
        emit volumeCanal(lista_[static_cast<std::size_t>(indice)].HandleID,
                         static_cast<float>(tbVolume->value()) / 100.0F);
        visoes_->segueCanal(lista_[static_cast<std::size_t>(indice)].HandleID);
        return;
    }
    // With sound off, only this channel is muted.
    emit volumeCanal(lista_[static_cast<std::size_t>(indice)].HandleID, 0.0F);
}

void TFrmPrincipal::BSomAtivoClick() {
    // SomAtivo_ flips between 0 and 1, and the sound buttons and channel volumes follow.
    SomAtivo_ = SomAtivo_ == 0 ? 1 : 0;
    BSomDesativo->setVisible(SomAtivo_ == 0);
    BSomAtivo->setVisible(SomAtivo_ == 1);
    emit somAtivoAlterado(SomAtivo_ == 1);
    AjustaSomStreaming(registroAtual_);
}

void TFrmPrincipal::tbVolumeChange(int posicao) {
    NivelVolume_ = static_cast<float>(posicao) / 100.0F;
    // The level goes to the shown stream's channel when the index falls inside lista_.
    if (IndiceStreamingAtual_ >= 0 && IndiceStreamingAtual_ < static_cast<int>(lista_.size())) {
        emit volumeCanal(lista_[static_cast<std::size_t>(IndiceStreamingAtual_)].HandleID, NivelVolume_);
    }
    // The switch's stored value stays: only the images follow the slider.
    BSomAtivo->setVisible(NivelVolume_ > 0);
    BSomDesativo->setVisible(!(NivelVolume_ > 0));
}

void TFrmPrincipal::BVoltarStreamingClick() {
    // Clamped at the first station; the display refreshes even when the index does not move.
    if (registroAtual_ > 0) {
        --registroAtual_;
    }
    AtualizaStreamingSelecionado();
}

void TFrmPrincipal::BAvancarStreamingClick() {
    if (registroAtual_ < static_cast<int>(estacoes_.size()) - 1) {
        ++registroAtual_;
    }
    AtualizaStreamingSelecionado();
}

void TFrmPrincipal::BDicasFormatoClick() {
    PFormatos->raise();
    PFormatos->show();
}

void TFrmPrincipal::BVoltarDicasFormatosClick() {
    PFormatos->hide();
}

void TFrmPrincipal::BSobreClick() {
    // Shows the about panel in place of the display, or the reverse.
    const bool mostrar = PSobre->isHidden();
    // The text scrolls only while the panel is shown.
    if (mostrar) {
        textoSobre_->start();
    } else {
        textoSobre_->stop();
    }
    PSobre->setVisible(mostrar);
    PDisplay->setVisible(!mostrar);
}

void TFrmPrincipal::BConfigArqClick() {
    // Acts only at the compact or expanded height, so nothing happens at diagnostic height.
    if (height() != kAlturaCompacta && height() != kAlturaExpandida) {
        return;
    }
    // Any address edit in progress is cancelled and the format tips are closed before the height
    // changes.
    GrupoEnderecoStreaming->BCancelarURLClick();
    PFormatos->hide();
    // From expanded, the area is marked closed and RetraiArea shrinks the window to compact. From
    // compact, the controls are reloaded, scrolled to the top and placed, and then RetraiArea
    // grows the window.
    if (height() == kAlturaExpandida) {
        ConfigAberta_ = 0;
    } else {
        ScrollBoxConfig->verticalScrollBar()->setValue(0);
        CarregaControlesConfiguracao();
        ScrollBoxConfig->move(46, 284);
        ConfigAberta_ = 1;
        ScrollBoxConfig->update();
    }
    RetraiArea(true);
}

void TFrmPrincipal::setConfigAberta(int aberta) {
    // Any non-zero value counts as open; closing calls RetraiArea without animation.
    ConfigAberta_ = aberta == 0 ? 0 : 1;
    if (ConfigAberta_ == 0)
        RetraiArea(false);
}

void TFrmPrincipal::CarregaControlesConfiguracao() {
    PConfiguracaoArquivo->CarregaControlesConfiguracao();
    // Spectrum controls load only when the settings panel has settings to give.
    if (const config::Settings* ajustes = PConfiguracaoArquivo->settings())
        pnConfigSpectrum->carregaControles(*ajustes);
}

void TFrmPrincipal::RetraiArea(bool animado) {
    // alturasRetracao_ records every height set during this change, from first to last.
    alturasRetracao_.clear();
    // The direction depends on the current height: compact grows straight to expanded and hides
    // the programmer panel, while any other height shrinks to compact.
    if (height() == kAlturaCompacta) {
        pnDebugProgramacao->hide();
        setAltura(kAlturaExpandida);
        alturasRetracao_.push_back(kAlturaExpandida);
    } else {
        if (animado) {
            // Steps of kPassoRetracao from expanded down toward compact; the footer shows on each
            // step at least one step above compact. The loop can stop short of compact, so the
            // exact height is set afterwards.
            for (int h = kAlturaExpandida; h >= kAlturaCompacta; h -= kPassoRetracao) {
                imgRodape->setVisible(h >= kAlturaCompacta + kPassoRetracao);
                setAltura(h);
                // Kept 13 pixels above the bottom edge.
                imgRodape->move(0, h - 13);
                imgRodape->raise();
                alturasRetracao_.push_back(h);
                // User input stays queued during the steps, so clicks cannot start another change
                // mid-animation.
                repaint();
                // Each step is painted before the next, as the animation's frames.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        setAltura(kAlturaCompacta);
        alturasRetracao_.push_back(kAlturaCompacta);
    }
    // The footer is hidden once the height settles, whichever way it went.
    imgRodape->hide();
}

void TFrmPrincipal::AdicionaLog(const QString& texto) {
    // Outside diagnostic mode log lines are dropped; each entry is prefixed and followed by a
    // blank line.
    if (!ModoDiagnostico_) {
        return;
    }
    mLog->appendPlainText(QStringLiteral("> ") + texto);
    mLog->appendPlainText(QString());
}

void TFrmPrincipal::BExcluirTodosClick() {
    // The button is on the log panel, which only diagnostic mode shows.
    if (ModoDiagnostico_) {
        emit excluiTodosArquivos();
    }
}

void TFrmPrincipal::limpaLog() {
    mLog->clear();
}

// Swaps the record and stop buttons, starts or stops the spectrum timer, shows the split-file
// button only while recording and refreshes the shown station.
void TFrmPrincipal::setGravando(bool gravando) {
    gravando_ = gravando;
    bandeja_->setGravando(gravando);
    visoes_->setTimerSpectrumEnabled(gravando);
    BAtivar->setVisible(!gravando);
    BDesativar->setVisible(gravando);
    BFecharGerarNovo->setVisible(gravando);
    if (!gravando) {
        pnStreamingOffLine->hide();
        pnStreamingOffLine->lower();
    }
    AtualizaStreamingSelecionado();
}

void TFrmPrincipal::BOcultarClick() {
    // Without a notification area a hidden window could not be brought back.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

// Busy state goes to the tray and disables both record and stop.
void TFrmPrincipal::setOcupado(bool ocupado) {
    bandeja_->setOcupado(ocupado);
    BAtivar->setEnabled(!ocupado);
    BDesativar->setEnabled(!ocupado);
}

void TFrmPrincipal::aplicaAlteracao(const engine::AlteracaoLista& alteracao) {
    // The programmer panel sees every change first. lista_ then mirrors it by index, and indices
    // out of range are ignored.
    pnDebugProgramacao->aplica(alteracao);
    const auto i = static_cast<std::size_t>(alteracao.indice);
    switch (alteracao.tipo) {
    case engine::AlteracaoLista::Adicionada:
        // An index equal to the size appends.
        if (alteracao.indice >= 0 && i <= lista_.size()) {
            lista_.insert(lista_.begin() + alteracao.indice, alteracao.radio);
        }
        break;
    case engine::AlteracaoLista::Alterada:
        if (alteracao.indice >= 0 && i < lista_.size()) {
            // Stations open on their own: the one shown may connect (or get a new channel) after
            // the display was last refreshed.
            const bool mostradaMudou = alteracao.indice == IndiceStreamingAtual_ &&
                                       (lista_[i].Conectado != alteracao.radio.Conectado ||
                                        lista_[i].HandleID != alteracao.radio.HandleID);
            lista_[i] = alteracao.radio;
            // The display refreshes for a change to the shown stream only while recording.
            if (mostradaMudou && gravando_) {
                AtualizaStreamingSelecionado();
            }
        }
        break;
    case engine::AlteracaoLista::Removida:
        if (alteracao.indice >= 0 && i < lista_.size()) {
            lista_.erase(lista_.begin() + alteracao.indice);
        }
        break;
    case engine::AlteracaoLista::Esvaziada:
        // Empties lista_ whatever the index says.
        lista_.clear();
        break;
    }
}

void TFrmPrincipal::streamingDesconectado(int) {
    // Whichever station dropped; the next refresh puts the panels right for the one shown.
    visoes_->esconde();
    pnStreamingOffLine->raise();
    pnStreamingOffLine->show();
    LFormato->setText({});
    MostraStatus({}, false);
}

bool TFrmPrincipal::eventFilter(QObject* alvo, QEvent* event) {
    // Installed on the whole application, so only key presses aimed at widgets of this window
    // reach FormKeyDown. The event is always passed on, never consumed.
    if (event->type() == QEvent::KeyPress && alvo->isWidgetType() &&
        static_cast<QWidget*>(alvo)->window() == this) {
        FormKeyDown(*static_cast<QKeyEvent*>(event));
    }
    return widgets::SkinnedWindow::eventFilter(alvo, event);
}

void TFrmPrincipal::FormKeyDown(const QKeyEvent& tecla) {
    const auto mods = tecla.modifiers();
    // Ctrl+Shift with kTeclaProgramador opens the programmer panel, but only while the
    // configuration area is open.
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) && tecla.key() == kTeclaProgramador &&
        ConfigAberta_ == 1) {
        pnDebugProgramacao->mostra();
    }
}

void TFrmPrincipal::closeEvent(QCloseEvent* event) {
    // Closing is refused while recording, with the hidden label's message. Otherwise the window
    // closes and fechado is emitted.
    if (gravando_) {
        event->ignore();
        QMessageBox::information(this, QStringLiteral("Audivane"),
                                 rotulo("lblNecessarioPararGravacaoFinalizarSistema"));
        return;
    }
    event->accept();
    emit fechado();
}

void TFrmPrincipal::setCanalSpectrum(quint32 canal) {
    CanalSpectrum_ = canal;
    SpectrumPBox->setCanal(canal);
    // A re-created channel of the station shown: the 3-D view follows it too.
    visoes_->segueCanal(canal);
}

} // namespace ui
