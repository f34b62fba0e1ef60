/*
 * Builds a black panel with four vertical sliders (red, green, blue and a limit of 0–24) and a
 * peak-colour menu button. Each control pushes its value straight into the shared TSpectrumAbout,
 * so the display changes while the user drags or picks. btnConfigSpectClick loads the sliders from
 * the attached settings and shows the panel. btnVoltarSpectClick copies the slider positions and
 * peak colour back, lets recolhe_ add its own fields, saves the INI file, reloads the sliders and
 * hides the panel. setAjustes has to be called before these buttons can reach any settings;
 * without settings the panel only shows and hides.
 */
#include "ui/SpectrumColorPanel.h"

#include "config/ColorText.h"
#include "config/Settings.h"
#include "ui/TSpectrumAbout.h"

#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace ui {

namespace {

// The colours the button offers before "&Outras...": the standard colour set.
constexpr quint32 kCoresPadrao[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                    0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                    0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The header bar's red: colour value 213.
const QColor kVermelhoCabecalho(213, 0, 0);

// The swatch is filled through TSpectrumAbout::cor, so it shows the colour the spectrum would use
// for the same value. The rect is shrunk by one pixel because a stroked QRect covers its size plus
// the pen width, which would push the right and bottom border lines out of the pixmap.
QIcon amostra(quint32 cor, QSize tamanho) {
    QPixmap pix(tamanho);
    pix.fill(TSpectrumAbout::cor(static_cast<int>(cor)));
    QPainter p(&pix);
    p.setPen(QColor(90, 94, 100));
    p.drawRect(pix.rect().adjusted(0, 0, -1, -1));
    return QIcon(pix);
}

// Every slider shares the same top (52) and size, so only x separates the columns. The object name
// is what stylesheet selectors such as QSlider#Track_R match.
QSlider* trilha(QWidget* pai, const char* nome, int maximo, int valor, int x) {
    auto* t = new QSlider(Qt::Vertical, pai);
    t->setObjectName(QString::fromLatin1(nome));
    t->setRange(0, maximo);
    t->setValue(valor);
    t->setGeometry(x, 52, 26, 170);
    return t;
}

} // namespace

// corPico_ starts from the spectrum's current peak colour, so the first icon matches the colour in
// use, and setCorPico skips a pick equal to it.
SpectrumColorPanel::SpectrumColorPanel(TSpectrumAbout& spectrum, QWidget* parent)
    : QWidget(parent), spectrum_(spectrum), corPico_(static_cast<quint32>(spectrum.FCorPico)) {
    setObjectName(QStringLiteral("pnConfigSpectrum"));
    setAttribute(Qt::WA_StyledBackground);
    setGeometry(-1, -3, 505, 265);
    setStyleSheet(QStringLiteral(R"(
QWidget#pnConfigSpectrum { background: #000; }
QSlider::groove:vertical { width: 6px; border-radius: 3px; border: 1px solid #000;
  background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #050706, stop:1 #1e2420); }
QSlider::add-page:vertical { border-radius: 3px; border: 1px solid #0a1a08;
  background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #b8ff8c, stop:1 #3f9e28); }
QSlider::handle:vertical { height: 10px; width: 18px; margin: 0 -7px; border-radius: 3px;
  border: 1px solid #1a1b1e; background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #f4f6f8,
  stop:0.5 #b5bac2, stop:1 #6e737b); }
QSlider#Track_R::add-page:vertical { background: #d83a2c; border-color: #3a0a06; }
QSlider#Track_G::add-page:vertical { background: #3fbf3a; border-color: #0a2a08; }
QSlider#Track_B::add-page:vertical { background: #3a6ee0; border-color: #081a3a; }
QToolButton#JvColorPico { background: #1b1e22; border: 1px solid #4a4f57; border-radius: 3px; padding: 2px 4px; }
)"));

    auto* cabecalho = new QLabel(QStringLiteral("  Configurar cores do spectrum"), this);
    cabecalho->setObjectName(QStringLiteral("lbConfigurarCoresSpectrum"));
    cabecalho->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-weight: bold;").arg(kVermelhoCabecalho.name()));
    cabecalho->setGeometry(0, 0, 505, 22);

    auto* rgb = new QLabel(QStringLiteral("R           G           B          Gama"), this);
    rgb->setObjectName(QStringLiteral("lbRGB"));
    rgb->setGeometry(22, 30, 200, 18);
    // The form's positions; the settings replace them when the panel is loaded.
    Track_R = trilha(this, "Track_R", 255, 0, 20);
    Track_G = trilha(this, "Track_G", 255, 0, 62);
    Track_B = trilha(this, "Track_B", 255, 0, 104);
    Track_Limite = trilha(this, "Track_Limite", 24, 2, 150);
    // These fire for programmatic changes too. When carregaControles moves a slider to a different
    // value, that value is also applied to the spectrum; setting the same value emits nothing.
    connect(Track_R, &QSlider::valueChanged, this, [this](int v) { spectrum_.SetCorR(v); });
    connect(Track_G, &QSlider::valueChanged, this, [this](int v) { spectrum_.SetCorG(v); });
    connect(Track_B, &QSlider::valueChanged, this, [this](int v) { spectrum_.SetCorB(v); });
    connect(Track_Limite, &QSlider::valueChanged, this, [this](int v) { spectrum_.SetLimite(v); });

    auto* pico = new QLabel(QStringLiteral("Cor Pico"), this);
    pico->setObjectName(QStringLiteral("lbCorPico"));
    pico->setGeometry(240, 30, 100, 18);
    JvColorPico = new QToolButton(this);
    JvColorPico->setObjectName(QStringLiteral("JvColorPico"));
    JvColorPico->setGeometry(240, 52, 64, 24);
    JvColorPico->setIconSize(QSize(40, 14));
    JvColorPico->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(JvColorPico);
    // Each action's lambda captures its own colour value, so picking an entry calls setCorPico
    // with exactly that entry's value.
    for (const quint32 cor : kCoresPadrao) {
        QAction* a = menu->addAction(amostra(cor, QSize(40, 14)), config::TextoDaCor(cor));
        connect(a, &QAction::triggered, this, [this, cor] { setCorPico(cor); });
    }
    menu->addSeparator();
    QAction* outras = menu->addAction(QStringLiteral("&Outras..."));
    outras->setObjectName(QStringLiteral("JvColorPicoOutras"));
    connect(outras, &QAction::triggered, this, &SpectrumColorPanel::escolheOutraCor);
    JvColorPico->setMenu(menu);
    JvColorPico->setIcon(amostra(corPico_, QSize(40, 14)));

    auto* voltar = new QPushButton(QStringLiteral("Voltar"), this);
    voltar->setObjectName(QStringLiteral("btnVoltarSpect"));
    voltar->setGeometry(420, 238, 80, 24);
    connect(voltar, &QPushButton::clicked, this, &SpectrumColorPanel::btnVoltarSpectClick);
}

// Only stores the pointer and the callback; recolhe may be empty, in which case
// btnVoltarSpectClick skips it.
void SpectrumColorPanel::setAjustes(config::Settings* ajustes,
                                    std::function<void(config::Settings&)> recolhe) {
    ajustes_ = ajustes;
    recolhe_ = std::move(recolhe);
}

// setValue clamps to each slider's range: for example, an iLimite of 30 shows as 24, and the next
// btnVoltarSpectClick stores 24.
void SpectrumColorPanel::carregaControles(const config::Settings& ajustes) {
    Track_R->setValue(ajustes.iCorR);
    Track_G->setValue(ajustes.iCorG);
    Track_B->setValue(ajustes.iCorB);
    Track_Limite->setValue(ajustes.iLimite);
}

// The early return keeps a repeated pick of the current colour from resetting the icon and pushing
// the same colour to the spectrum again.
void SpectrumColorPanel::setCorPico(quint32 cor) {
    if (cor == corPico_) {
        return;
    }
    corPico_ = cor;
    JvColorPico->setIcon(amostra(cor, QSize(40, 14)));
    JvColorPico->setToolTip(config::TextoDaCor(cor));
    spectrum_.SetCorPico(static_cast<int>(cor));
}

// Indexes 0 to 3 map to R, G, B and Limite in that order; any other index gives -1 rather than a
// position.
int SpectrumColorPanel::posicao(int trilha) const {
    const QSlider* trilhas[] = {Track_R, Track_G, Track_B, Track_Limite};
    return trilha >= 0 && trilha < 4 ? trilhas[trilha]->value() : -1;
}

// The dialog opens on the current peak colour. A cancel returns an invalid QColor, which leaves
// everything as it was.
void SpectrumColorPanel::escolheOutraCor() {
    const QColor escolhida = QColorDialog::getColor(TSpectrumAbout::cor(static_cast<int>(corPico_)), this,
                                                    QStringLiteral("Cor Pico"));
    if (escolhida.isValid()) {
        // Packs red into bits 0–7, green into 8–15 and blue into 16–23: for example, pure red
        // (255, 0, 0) becomes 0x0000FF.
        setCorPico(static_cast<quint32>(escolhida.red()) | static_cast<quint32>(escolhida.green()) << 8 |
                   static_cast<quint32>(escolhida.blue()) << 16);
    }
}

// Loading before showing makes the sliders, and through their signals the spectrum, match the
// stored settings; raise puts the panel above its sibling widgets.
void SpectrumColorPanel::btnConfigSpectClick() {
    if (ajustes_ != nullptr) {
        carregaControles(*ajustes_);
    }
    raise();
    show();
}

// The order matters. The panel's own fields are written first, recolhe_ then adds the caller's
// fields, and only after that is the file saved. A warning is shown only when saving fails and
// reports a message.
void SpectrumColorPanel::btnVoltarSpectClick() {
    if (ajustes_ != nullptr) {
        ajustes_->iCorR = Track_R->value();
        ajustes_->iCorG = Track_G->value();
        ajustes_->iCorB = Track_B->value();
        ajustes_->iLimite = Track_Limite->value();
        ajustes_->CorPico = corPico_;
        if (recolhe_) {
            recolhe_(*ajustes_);
        }
        QString erro;
        if (!ajustes_->SalvaIni(&erro) && !erro.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Audivane"), erro);
        }
        // Reloading after the save makes the sliders follow any values that recolhe_ changed in
        // iCorR to iLimite.
        carregaControles(*ajustes_);
    }
    hide();
}

} // namespace ui
