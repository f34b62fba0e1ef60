/*
 * Builds the player window and ties it to a file player and a RecordingLookup. F10, the play
 * button or the pause button while idle runs the lookup and opens the file it found. The output's
 * start event seeks to the chosen minute and starts the counter timer. A 100 ms timer shows the
 * wall-clock counter and, at the end of the data, chains to the day's next file. A 30 ms timer
 * drives the progress slider and, through the Connector, the meters and views. Shared state is
 * lookup_, Tocando, Arrastando and the pause button's Tag.
 */
#include "TfrmToca.h"

#include "PlayerSettings.h"
#include "PlayerSkin.h"
#include "Tocar.h"
#include "common/Text.h"
#include "widgets/ImageButton.h"
#include "widgets/LedLabel.h"
#include "widgets/LedNumber.h"
#include "widgets/LedSpinEdit.h"
#include "widgets/LevelMeter.h"
#include "widgets/MetalButton.h"
#include "widgets/OscilloscopeView.h"
#include "widgets/SpectrumView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QShortcut>
#include <QSlider>
#include <QTextCharFormat>
#include <QToolButton>

namespace player {

namespace {

const QString kTitle = QStringLiteral("Audivane (Player)");
// The maker's site, opened by the link at the foot of the window.
const QString kMakerSite = QStringLiteral("https://korvane.example/audivane");

constexpr int kWidth = 527;
constexpr int kHeight = 516;

// Where the controls sit on the chassis.
const QRect kCalendar(22, 60, 483, 170);
const QRect kCombo(22, 258, 483, 28);
const QRect kPanel(144, 304, 361, 116);
const QRect kHourWell(22, 304, 106, 116);

// Sets the object name that the language files look controls up by. It returns the widget typed as
// it came, so a control can be created and named in one expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Hidden message labels pass an empty rectangle here; their real geometry is set later with the
// other hidden controls.
QLabel* caption(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* label = named(new QLabel(text, parent), name);
    label->setGeometry(where);
    return label;
}

} // namespace

// buildControls must run before the Connector is made and before setEvents' callbacks can fire,
// because both reach the meters, views and buttons it creates.
TfrmToca::TfrmToca(audio::Output& output, const QString& programPath, QWidget* parent)
    : widgets::SkinnedWindow(parent), programPath_(programPath), AudioMusicas(output) {
    setObjectName(QStringLiteral("frmToca"));
    setWindowTitle(kTitle);
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setSkin(PlayerSkin::chassis(QSize(kWidth, kHeight),
                                {kCalendar, kCombo, kPanel, kHourWell, QRect(22, 432, 483, 42)}));
    setStyleSheet(PlayerSkin::styleSheet());
    // This is the default way messages are shown; setMessageHandler can replace it, so handlers
    // always go through showMessage_ and never call the message box directly.
    showMessage_ = [this](const QString& text) {
        QMessageBox::information(this, kTitle, text, QMessageBox::Ok);
    };

    buildControls();

    // TimerMusica updates the counter and watches for the end of a file; it is started by the
    // output's start event.
    TimerMusica.setObjectName(QStringLiteral("TimerMusica"));
    TimerMusica.setInterval(100);
    connect(&TimerMusica, &QTimer::timeout, this, &TfrmToca::TimerMusicaTimer);
    // TimerMusicas drives the progress slider and the Connector; Tocar::MarcaPlay starts it and
    // Tocar::EncerraTocar stops it.
    TimerMusicas.setObjectName(QStringLiteral("TimerMusicas"));
    TimerMusicas.setInterval(30);
    TimerMusicas.setTimerType(Qt::PreciseTimer);
    connect(&TimerMusicas, &QTimer::timeout, this, &TfrmToca::TimerMusicasTimer);

    // The four callbacks are, in order: start, pause, restart and stop.
    AudioMusicas.setEvents({[this] { WaveOutMusicasStart(); }, [this] { WaveOutMusicasPause(); },
                            [this] { WaveOutMusicasRestart(); },
                            [this] {
                                WaveOutMusicasStop();
                            }});
    // The left meter (MMLevel4, next to the "L" caption) is passed before the right one
    // (MMLevel3).
    ConnectorMusicas = std::make_unique<Connector>(AudioMusicas, *MMLevel4, *MMLevel3, *Spectrum, *Oscope);

    // Start-up: the folders and the language index from the settings. The language files
    // translate the window by its controls' names once they are loaded.
    CarregaConfiguracao();
    centerOnScreen();
}

// The timers stop first, so that no tick reads the output while it is being closed.
TfrmToca::~TfrmToca() {
    TimerMusica.stop();
    TimerMusicas.stop();
    // The events reach into the controls: none may come while the window is taken down.
    AudioMusicas.setEvents({});
    AudioMusicas.close();
}

void TfrmToca::buildControls() {
    ImgLogo = named(new QLabel(this), "ImgLogo");
    ImgLogo->setGeometry(26, 12, 300, 36);
    ImgLogo->setPixmap(PlayerSkin::logo(QSize(300, 36)));

    using PlayerSkin::Glyph;
    BMinimizar = named(new widgets::ImageButton(this), "BMinimizar");
    BMinimizar->setGeometry(451, 16, 24, 24);
    BMinimizar->setImages(PlayerSkin::roundButton(24, Glyph::Minimize, false, false),
                          PlayerSkin::roundButton(24, Glyph::Minimize, false, true),
                          PlayerSkin::roundButton(24, Glyph::Minimize, true, false));
    BMinimizar->setToolTip(QStringLiteral("Minimizar"));
    connect(BMinimizar, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    BSair = named(new widgets::ImageButton(this), "BSair");
    BSair->setGeometry(481, 16, 24, 24);
    BSair->setImages(PlayerSkin::roundButton(24, Glyph::Close, false, false),
                     PlayerSkin::roundButton(24, Glyph::Close, false, true),
                     PlayerSkin::roundButton(24, Glyph::Close, true, false));
    BSair->setToolTip(QStringLiteral("Sair"));
    connect(BSair, &QAbstractButton::clicked, this, &QWidget::close);

    // The calendar's selected date is the day that both the lookup and the chaining to the next
    // file search.
    Calendario = named(new QCalendarWidget(this), "Calendario");
    Calendario->setGeometry(kCalendar);
    Calendario->setGridVisible(false);
    Calendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendario->setFirstDayOfWeek(Qt::Sunday);
    QTextCharFormat header;
    header.setForeground(QColor(127, 227, 90));
    header.setBackground(QColor(20, 26, 21));
    header.setFontWeight(QFont::Bold);
    Calendario->setHeaderTextFormat(header);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(240, 170, 90));
    Calendario->setWeekdayTextFormat(Qt::Saturday, weekend);
    Calendario->setWeekdayTextFormat(Qt::Sunday, weekend);
    // The object names are those of Qt's own month arrows. If one is not found, that arrow keeps
    // its default icon.
    for (const char* arrow : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        if (auto* b = Calendario->findChild<QToolButton*>(QString::fromLatin1(arrow))) {
            const bool next = QByteArray(arrow).contains("next");
            QPixmap pix(12, 12);
            pix.fill(Qt::transparent);
            QPainter p(&pix);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(235, 238, 242));
            // The triangle for "next" points right and the one for "prev" points left, each inside
            // the 12×12 pixmap.
            const QPolygonF tri = next ? QPolygonF({QPointF(3, 1), QPointF(10, 6), QPointF(3, 11)})
                                       : QPolygonF({QPointF(9, 1), QPointF(2, 6), QPointF(9, 11)});
            p.drawPolygon(tri);
            p.end();
            b->setIcon(QIcon(pix));
        }
    }

    lblLocal = caption(this, "lblLocal", QStringLiteral("Local"), QRect(24, 238, 200, 16));
    ComboDiretorio = named(new QComboBox(this), "ComboDiretorio");
    ComboDiretorio->setGeometry(kCombo);

    lblHora = caption(this, "lblHora", QStringLiteral("Hora"), QRect(30, 306, 90, 14));
    LedHora = named(new widgets::LedSpinEdit(this, 2), "LedHora");
    LedHora->setGeometry(30, 322, 90, 38);
    // The range goes one step past each end so that stepping beyond it produces -1 or 24, which
    // LedHoraChange wraps to 23 or 0.
    LedHora->setRange(-1, 24);
    LedHora->setSingleStep(1);
    LedHora->setValue(0);
    connect(LedHora, &widgets::LedSpinEdit::valueChanged, this, &TfrmToca::LedHoraChange);
    lblMinuto = caption(this, "lblMinuto", QStringLiteral("Minuto"), QRect(30, 362, 90, 14));
    LedMinuto = named(new widgets::LedSpinEdit(this, 2), "LedMinuto");
    LedMinuto->setGeometry(30, 378, 90, 38);
    // The range reaches -1 and 60 for the same wrap-around, done in LedMinutoChange.
    LedMinuto->setRange(-1, 60);
    LedMinuto->setSingleStep(1);
    LedMinuto->setValue(0);
    connect(LedMinuto, &widgets::LedSpinEdit::valueChanged, this, &TfrmToca::LedMinutoChange);

    // The display panel.
    Contador = named(new widgets::LedLabel(this, 8), "Contador");
    Contador->setGeometry(150, 308, 206, 50);
    Contador->setText(QStringLiteral("00:00:00"));
    caption(this, "lblCanalE", QStringLiteral("L"), QRect(151, 363, 10, 10));
    MMLevel4 = named(new widgets::LevelMeter(this), "MMLevel4");
    MMLevel4->setGeometry(162, 362, 194, 11);
    caption(this, "lblCanalD", QStringLiteral("R"), QRect(151, 377, 10, 10));
    MMLevel3 = named(new widgets::LevelMeter(this), "MMLevel3");
    MMLevel3->setGeometry(162, 376, 194, 11);
    // Rate and bit-rate stay disabled until Tocar::MostraInfoAudio fills them in from a loaded
    // file.
    LedRate = named(new widgets::LedNumber(this, 2), "LedRate");
    LedRate->setGeometry(150, 392, 40, 24);
    LedRate->setRange(0, 48);
    LedRate->setEnabled(false);
    lblKHz = caption(this, "lblKHz", QStringLiteral("kHz"), QRect(193, 400, 30, 12));
    LedBit = named(new widgets::LedNumber(this, 3), "LedBit");
    LedBit->setGeometry(236, 392, 54, 24);
    LedBit->setRange(0, 320);
    LedBit->setLeadingZerosBlank(true);
    LedBit->setEnabled(false);
    LBit = caption(this, "LBit", QStringLiteral("KBit/s"), QRect(294, 400, 60, 12));
    // Spectrum and Oscope share one rectangle; a double-click on either swaps which one is
    // visible.
    Spectrum = named(new widgets::SpectrumView(this, 28), "Spectrum");
    Spectrum->setGeometry(364, 308, 137, 108);
    Oscope = named(new widgets::OscilloscopeView(this), "Oscope");
    Oscope->setGeometry(364, 308, 137, 108);
    Oscope->setVisible(false);
    connect(Spectrum, &widgets::SpectrumView::doubleClicked, this, &TfrmToca::SpectrumDblClick);
    connect(Oscope, &widgets::OscilloscopeView::doubleClicked, this, &TfrmToca::SpectrumDblClick);

    // The transport row.
    BPlay = named(new widgets::MetalButton(this), "BPlay");
    BPlay->setGeometry(26, 436, 88, 34);
    BPlay->setText(QStringLiteral("F10"));
    BPlay->setSymbol(widgets::MetalButton::Symbol::Play);
    BPlay->setToolTip(QStringLiteral("Executa a música selecionada..."));
    connect(BPlay, &QAbstractButton::clicked, this, &TfrmToca::BPlayClick);
    BStop = named(new widgets::MetalButton(this), "BStop");
    BStop->setGeometry(118, 436, 60, 34);
    BStop->setSymbol(widgets::MetalButton::Symbol::Stop);
    BStop->setToolTip(QStringLiteral("Interrompe a música selecionada..."));
    connect(BStop, &QAbstractButton::clicked, this, &TfrmToca::BStopClick);
    // The slider is in percent of the file's duration; Tocar::AtualizaProgresso and
    // Tocar::PosicionaPorSlider convert between percent and milliseconds.
    TBProgress = named(new QSlider(Qt::Horizontal, this), "TBProgress");
    TBProgress->setGeometry(190, 442, 262, 22);
    TBProgress->setRange(0, 100);
    TBProgress->setToolTip(QStringLiteral("0%"));
    connect(TBProgress, &QSlider::valueChanged, this, &TfrmToca::TBProgressChange);
    connect(TBProgress, &QSlider::sliderPressed, this, &TfrmToca::TBProgressTrack);
    connect(TBProgress, &QSlider::sliderReleased, this, &TfrmToca::TBProgressTrackEnd);
    connect(TBProgress, &QSlider::actionTriggered, this, [this](int action) {
        // A click beside the thumb moves it a page: seek there once the slider has moved.
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub) {
            // Besides seeking, PosicionaPorSlider resets and resumes the output, so a page click
            // also ends a pause.
            QMetaObject::invokeMethod(
                this, [this] { Tocar::PosicionaPorSlider(AudioMusicas, *TBProgress); }, Qt::QueuedConnection);
        }
    });
    BPausePequeno = named(new widgets::ImageButton(this), "BPausePequeno");
    BPausePequeno->setGeometry(464, 433, 38, 38);
    // Normal and hover show the play triangle, pressed the pause bars; each toggle of the look
    // rotates them, so the hover picture must be the normal one.
    const QPixmap play = PlayerSkin::roundButton(38, Glyph::Play, false, false);
    BPausePequeno->setImages(play, PlayerSkin::roundButton(38, Glyph::Pause, false, true), play);
    BPausePequeno->setHoverHighlight(true);
    // A Tag of 1 means the button's look currently shows playing, and 0 means paused or idle.
    // WaveOutMusicasStop reads it to decide whether the look must be toggled back.
    Tocar::setTag(*BPausePequeno, 0);
    connect(BPausePequeno, &QAbstractButton::clicked, this, &TfrmToca::BPausePequenoClick);

    LinkRodape = named(new QLabel(this), "LinkRodape");
    LinkRodape->setGeometry(22, 484, 483, 18);
    LinkRodape->setAlignment(Qt::AlignCenter);
    LinkRodape->setTextFormat(Qt::RichText);
    LinkRodape->setOpenExternalLinks(true);
    LinkRodape->setText(QStringLiteral("<a style=\"color:#8c939c; text-decoration:none\" href=\"%1\">"
                                       "Audivane Player &#183; Korvane Sistemas</a>")
                            .arg(kMakerSite));

    // Hidden controls, outside the visible area: the candidates of a lookup, the language
    // list, and the user messages (their captions are what the language files translate).
    FileListBox1 = named(new QListWidget(this), "FileListBox1");
    DirectoryListBox1 = named(new QListWidget(this), "DirectoryListBox1");
    CBIdiomas = named(new QComboBox(this), "CBIdiomas");
    lblLocalArquivosAudioInexistente =
        caption(this, "lblLocalArquivosAudioInexistente",
                QStringLiteral("Local dos arquivos de áudio inexistente!"), {});
    lblArquivoAudioNaoEncontrado =
        caption(this, "lblArquivoAudioNaoEncontrado", QStringLiteral("Arquivo de áudio não encontrado"), {});
    // The hidden controls stack below the window, 24 px apart: y = 526, 550, 574 and so on.
    int y = kHeight + 10;
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{FileListBox1, DirectoryListBox1, CBIdiomas,
                                         lblLocalArquivosAudioInexistente, lblArquivoAudioNaoEncontrado}) {
        hidden->setGeometry(0, y, 200, 20);
        hidden->setVisible(false);
        y += 24;
    }

    // Window context: F10 works whenever this window is active, whichever control has focus.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &TfrmToca::BPlayClick);
}

// Clearing first keeps the combo from holding duplicates if the settings are loaded again. The
// first folder is selected whenever the list is not empty.
void TfrmToca::CarregaConfiguracao() {
    ComboDiretorio->clear();
    const PlayerSettings settings = readSettings(programPath_);
    IdiomaConfig = settings.IdiomaConfig;
    ComboDiretorio->addItems(settings.folders);
    if (ComboDiretorio->count() > 0) {
        ComboDiretorio->setCurrentIndex(0);
    }
}

QString TfrmToca::folder() const {
    return ComboDiretorio->currentText();
}

// Only the first show selects today and clears ViradaDia; later shows, such as after a restore
// from minimized, keep the date the user chose.
void TfrmToca::showEvent(QShowEvent* event) {
    if (!shownOnce_) {
        shownOnce_ = true;
        Calendario->setSelectedDate(QDate::currentDate());
        lookup_.ViradaDia = false;
    }
    widgets::SkinnedWindow::showEvent(event);
}

// Closing the window ends the whole application.
void TfrmToca::closeEvent(QCloseEvent* event) {
    widgets::SkinnedWindow::closeEvent(event);
    QApplication::quit();
}

// The hidden lists are refreshed before the result is examined, so they reflect this lookup
// whatever it found.
void TfrmToca::BPlayClick() {
    const QString where = folder();
    const auto result =
        lookup_.findForPlay(where, Calendario->selectedDate(), LedHora->value(), LedMinuto->value());
    FileListBox1->clear();
    FileListBox1->addItems(lookup_.candidates);
    DirectoryListBox1->clear();
    DirectoryListBox1->addItem(where);
    switch (result) {
    case RecordingLookup::PlayResult::FolderMissing:
        showMessage_(lblLocalArquivosAudioInexistente->text());
        return;
    case RecordingLookup::PlayResult::Found:
        // The start event is raised inside this call, and WaveOutMusicasStart reads ViradaDia
        // through startPositionMs. That is why finishPlay comes only after this line.
        Tocar::AbreETocaArquivo(lookup_.path(where), AudioMusicas, *BPausePequeno, *LedRate, *LedBit, *LBit);
        break;
    case RecordingLookup::PlayResult::NotFound:
        showMessage_(lblArquivoAudioNaoEncontrado->text() + QStringLiteral("..."));
        break;
    }
    lookup_.finishPlay();
}

// This undoes the spinner's overshoot: 24 becomes 0 and -1 becomes 23. The setValue call re-enters
// this handler with an in-range value, which does nothing.
void TfrmToca::LedHoraChange(int value) {
    if (value == 24) {
        LedHora->setValue(0);
    } else if (value == -1) {
        LedHora->setValue(23);
    }
}

// Minutes wrap the same way: 60 becomes 0 and -1 becomes 59.
void TfrmToca::LedMinutoChange(int value) {
    if (value == 60) {
        LedMinuto->setValue(0);
    } else if (value == -1) {
        LedMinuto->setValue(59);
    }
}

// The counter is refreshed on every tick, even once the file has ended.
void TfrmToca::TimerMusicaTimer() {
    Contador->setText(lookup_.counterText(AudioMusicas.positionMs()));
    if (!(AudioMusicas.endOfData() && Tocando)) {
        return;
    }
    // The file has ended: go on with the next one of the day, from where this one ended.
    Tocando = false;
    TimerMusica.stop();
    // findNext looks from the end of the file that just finished, computed from its duration, on
    // the calendar's current date.
    const QString next = lookup_.findNext(folder(), Calendario->selectedDate(), AudioMusicas.durationMs());
    bool playing = false;
    if (!next.isEmpty()) {
        Tocar::ParaSaida(AudioMusicas);
        playing = Tocar::AbreETocaArquivo(next, AudioMusicas, *BPausePequeno, *LedRate, *LedBit, *LBit);
    }
    if (!playing) {
        // Nothing follows, or what follows cannot be played: stop and reset the counter rather
        // than leave it showing a time that is no longer heard.
        BStop->click();
    }
    // The slider returns to 0 on both outcomes.
    TBProgress->setValue(0);
}

// The output is held paused while the start position, the counter base and the controls are set,
// and is reset and resumed only at the end. The spinners are read now, not when the lookup ran.
void TfrmToca::WaveOutMusicasStart() {
    AudioMusicas.pause();
    Tocando = true;
    TimerMusica.start();
    AudioMusicas.setPositionMs(lookup_.startPositionMs(LedHora->value(), LedMinuto->value()));
    Tocar::MarcaPlay(*BPlay, TimerMusicas);
    Tocar::setTag(*BPausePequeno, 1);
    AudioMusicas.reset();
    AudioMusicas.resume();
}

// Pause and restart events only flip the pause button's pictures; Tocar::AlternaPausa keeps its
// Tag.
void TfrmToca::WaveOutMusicasPause() {
    BPausePequeno->toggleLook();
}

void TfrmToca::WaveOutMusicasRestart() {
    BPausePequeno->toggleLook();
}

// The look is flipped back only when the Tag says it shows playing; otherwise it would turn to the
// playing pictures on stop.
void TfrmToca::WaveOutMusicasStop() {
    Tocar::EncerraTocar(*BPlay, TimerMusicas, AudioMusicas, *TBProgress);
    MMLevel3->reset();
    MMLevel4->reset();
    Spectrum->clear();
    Oscope->clear();
    if (Tocar::tag(*BPausePequeno) == 1) {
        BPausePequeno->toggleLook();
    }
}

// TimerMusica is stopped so that its next tick cannot overwrite the zeroed counter.
void TfrmToca::BStopClick() {
    Tocar::ParaSaida(AudioMusicas);
    TimerMusica.stop();
    Contador->setText(QStringLiteral("00:00:00"));
}

// While nothing has started, the pause button acts as the play command.
void TfrmToca::BPausePequenoClick() {
    if (AudioMusicas.started()) {
        Tocar::AlternaPausa(AudioMusicas, *BPausePequeno);
    } else {
        BPlayClick();
    }
}

// Arrastando keeps the slider from being moved under the user's hand while they drag it.
void TfrmToca::TimerMusicasTimer() {
    Tocar::AtualizaProgresso(*ConnectorMusicas, AudioMusicas, *TBProgress, Arrastando);
}

void TfrmToca::TBProgressChange(int value) {
    TBProgress->setToolTip(QString::number(value) + QStringLiteral("%"));
}

// While the thumb is held, only Arrastando changes; the seek happens once, on release.
void TfrmToca::TBProgressTrack() {
    Arrastando = true;
}

void TfrmToca::TBProgressTrackEnd() {
    Tocar::PosicionaPorSlider(AudioMusicas, *TBProgress);
    Arrastando = false;
}

// The oscilloscope is shown exactly when the spectrum is hidden, whichever view was
// double-clicked.
void TfrmToca::SpectrumDblClick() {
    Spectrum->setVisible(!Spectrum->isVisible());
    Oscope->setVisible(!Spectrum->isVisible());
}

} // namespace player
