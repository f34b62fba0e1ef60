/*
 * Switches between the 2-D SpectrumBox panel and the 3-D view, and drives whichever one is active
 * from a single QTimer. Modes 0 and 1 show the 2-D panel and mode 2 shows the 3-D one; the context
 * menu on either panel cycles the mode 0→1→2→0. The timer runs only while it is enabled and the
 * watched top-level window is visible and not minimized. An event filter on that window re-checks
 * this on show, hide and state changes.
 */
#include "ui/SpectrumViews.h"

#include "ui/Spectrum3DView.h"
#include "ui/SpectrumBox.h"

#include <QEvent>
#include <QMenu>

namespace ui {

SpectrumViews::SpectrumViews(QWidget& pnSpectrumPBox, SpectrumBox& SpectrumPBox, QWidget& pnSpectrum3D,
                             CanalExibido canalExibido, QObject* parent)
    : QObject(parent), pnSpectrumPBox_(pnSpectrumPBox), SpectrumPBox_(SpectrumPBox),
      pnSpectrum3D_(pnSpectrum3D), canalExibido_(std::move(canalExibido)) {
    // The lambda asks the box for its source on each call instead of copying it, so a source set
    // on the box later is still used. With no source it returns false, and the 3-D view reuses its
    // last data.
    Spectrum3D_ = new Spectrum3DView(
        [box = &SpectrumPBox](quint32 canal, TSpectrumAbout::DadosFFT& dados) {
            return box->fonteFFT() && box->fonteFFT()(canal, dados);
        },
        &pnSpectrum3D);
    TimerSpectrum_.setInterval(kIntervaloMs);
    connect(&TimerSpectrum_, &QTimer::timeout, this, &SpectrumViews::TimerSpectrumTimer);

    popSpectrum_ = new QMenu(&pnSpectrumPBox);
    popSpectrum_->setObjectName(QStringLiteral("popSpectrum"));
    QAction* mudar = popSpectrum_->addAction(QStringLiteral("Mudar Visualização..."));
    mudar->setObjectName(QStringLiteral("MudarVisualizao1"));
    connect(mudar, &QAction::triggered, this, &SpectrumViews::MudarVisualizao1Click);
    for (QWidget* painel : {&pnSpectrumPBox, &pnSpectrum3D}) {
        painel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(painel, &QWidget::customContextMenuRequested, this,
                [this, painel](const QPoint& onde) { popSpectrum_->popup(painel->mapToGlobal(onde)); });
    }
}

void SpectrumViews::setModoSpectrum(int modo) {
    // Any mode outside 0–2 becomes 0. The panels are re-shown only if one is already visible, so
    // changing the mode while they are hidden does not show them.
    ModoSpectrum_ = modo >= 0 && modo <= 2 ? modo : 0;
    if (!pnSpectrumPBox_.isHidden() || !pnSpectrum3D_.isHidden()) {
        mostra();
    }
}

void SpectrumViews::mostra() {
    if (ModoSpectrum_ == 2) {
        pnSpectrumPBox_.hide();
        pnSpectrum3D_.show();
    } else {
        pnSpectrum3D_.hide();
        pnSpectrumPBox_.show();
    }
}

void SpectrumViews::esconde() {
    pnSpectrumPBox_.hide();
    pnSpectrum3D_.hide();
}

// The channel reaches the 3-D view only in mode 2; when the mode later becomes 2,
// MudarVisualizao1Click fetches the shown channel itself.
void SpectrumViews::segueCanal(quint32 canal) {
    if (ModoSpectrum_ == 2) {
        Spectrum3D_->setChannel(canal);
    }
}

void SpectrumViews::MudarVisualizao1Click() {
    switch (ModoSpectrum_) {
    case 0:
        ModoSpectrum_ = 1;
        break;
    case 1:
        ModoSpectrum_ = 2;
        if (const auto canal = canalExibido_ ? canalExibido_() : std::nullopt) {
            Spectrum3D_->setChannel(*canal);
        }
        break;
    default:
        ModoSpectrum_ = 0;
        break;
    }
    mostra();
}

void SpectrumViews::setTimerSpectrumEnabled(bool enabled) {
    timerEnabled_ = enabled;
    // The filter follows the panel's current top-level window, for example after reparenting, and
    // is removed from the old one so it no longer drives the timer.
    if (QWidget* janela = pnSpectrumPBox_.window(); janela != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = janela;
        watchedWindow_->installEventFilter(this);
    }
    updateTimer();
}

void SpectrumViews::updateTimer() {
    const bool shown = watchedWindow_ && watchedWindow_->isVisible() && !watchedWindow_->isMinimized();
    if (timerEnabled_ && shown) {
        if (!TimerSpectrum_.isActive())
            TimerSpectrum_.start();
    } else {
        TimerSpectrum_.stop();
    }
}

// Show, Hide and WindowStateChange (minimize or restore) re-evaluate the timer; every event is
// still passed on unfiltered.
bool SpectrumViews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            updateTimer();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SpectrumViews::TimerSpectrumTimer() {
    // Each view also checks that the window is shown; nothing is read while it is not.
    if (ModoSpectrum_ == 2) {
        Spectrum3D_->Render();
    } else {
        SpectrumPBox_.TimerSpectrumTimer();
    }
}

} // namespace ui
