/*
 * Tray icon and context menu for a main window. Five frames from RecorderSkin cycle on a timer
 * while recording, and the menu toggles recording, hides or restores the window, or closes. Menu
 * texts come from the window's hidden labels by name and fall back to the name itself. A left
 * click toggles the window; a context click starts a single-shot timer that pops the menu up at
 * the cursor. Every frame shown is also set as the application's window icon.
 */
#include "ui/TrayIcon.h"

#include "ui/RecorderSkin.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ui {

TrayIcon::TrayIcon(QWidget& janela, QObject* parent) : QObject(parent), janela_(janela) {
    // Frame q of the skin goes to slot q - 1, so slots 0 to 4 hold frames 1 to 5.
    for (int q = 1; q <= 5; ++q) {
        quadros_[static_cast<std::size_t>(q - 1)] = QIcon(RecorderSkin::trayFrame(32, q));
    }
    PopupTrayIcon = new QMenu(&janela);
    PopupTrayIcon->setObjectName(QStringLiteral("PopupTrayIcon"));
    MenuAtivar_Desativar = PopupTrayIcon->addAction(rotulo("lblGravar"));
    MenuAtivar_Desativar->setObjectName(QStringLiteral("MenuAtivar_Desativar"));
    PopupTrayIcon->addSeparator();
    MenuOcultar_Restaurar = PopupTrayIcon->addAction(rotulo("lblOcultar"));
    MenuOcultar_Restaurar->setObjectName(QStringLiteral("MenuOcultar_Restaurar"));
    PopupTrayIcon->addSeparator();
    QAction* fechar1 = PopupTrayIcon->addAction(QStringLiteral("Fechar"));
    fechar1->setObjectName(QStringLiteral("Fechar1"));
    connect(MenuAtivar_Desativar, &QAction::triggered, this, &TrayIcon::alternaGravacao);
    connect(MenuOcultar_Restaurar, &QAction::triggered, this, &TrayIcon::alternaJanela);
    connect(fechar1, &QAction::triggered, this, &TrayIcon::fechar);
    connect(PopupTrayIcon, &QMenu::aboutToShow, this, &TrayIcon::PopupTrayIconPopup);

    TimerIcone.setInterval(kIntervaloIconeMs);
    connect(&TimerIcone, &QTimer::timeout, this, &TrayIcon::TimerIconeTimer);
    TimerPopup.setInterval(kIntervaloPopupMs);
    TimerPopup.setSingleShot(true);
    // The menu opens kIntervaloPopupMs after the context click; as the timer is single-shot, a
    // second click restarts the wait instead of opening it twice.
    connect(&TimerPopup, &QTimer::timeout, this, [this] { PopupTrayIcon->popup(QCursor::pos()); });

    bandeja_ = new QSystemTrayIcon(quadros_[0], this);
    bandeja_->setToolTip(janela.windowTitle());
    connect(bandeja_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) {
            alternaJanela();
        } else if (r == QSystemTrayIcon::Context) {
            TimerPopup.start();
        }
    });
    mostraQuadro(1);
    bandeja_->show();
}

TrayIcon::~TrayIcon() {
    // Hidden here, before the QObject children, including bandeja_, are destroyed.
    bandeja_->hide();
}

int TrayIcon::proximoQuadro(int quadro, bool conectados) {
    const int q = quadro + 1;
    // Wraps after 4 when conectados is true and after 5 otherwise: from 4 the next frame is 1 when
    // connected and 5 when not, so frame 5 appears only while not connected.
    return q > (conectados ? 4 : 5) ? 1 : q;
}

QString TrayIcon::rotulo(const char* nome) const {
    const auto* l = janela_.findChild<QLabel*>(QString::fromLatin1(nome));
    // Falls back to the name itself, so a missing label still gives a non-empty menu text.
    return l != nullptr ? l->text() : QString::fromLatin1(nome);
}

void TrayIcon::mostraQuadro(int quadro) {
    quadroMostrado_ = quadro;
    // quadro must be from 1 to 5; it indexes the slots as quadro - 1.
    const QIcon& icone = quadros_[static_cast<std::size_t>(quadro - 1)];
    QApplication::setWindowIcon(icone);
    bandeja_->setIcon(icone);
}

void TrayIcon::setGravando(bool gravando) {
    // The toggle action reads lblParar while recording and lblGravar otherwise.
    MenuAtivar_Desativar->setText(rotulo(gravando ? "lblParar" : "lblGravar"));
    if (gravando) {
        TimerIcone.start();
        return;
    }
    TimerIcone.stop();
    // Shows frame 1 but leaves QuadroIcone_ as it was, so the next recording resumes the cycle
    // from the old frame.
    mostraQuadro(1);
}

void TrayIcon::setOcupado(bool ocupado) {
    // While busy, recording cannot be toggled from the menu.
    MenuAtivar_Desativar->setEnabled(!ocupado);
}

void TrayIcon::TimerIconeTimer() {
    // With no conectados_ callback set, the icon counts as connected and cycles through frames 1
    // to 4 only.
    QuadroIcone_ = proximoQuadro(QuadroIcone_, !conectados_ || conectados_());
    mostraQuadro(QuadroIcone_);
}

void TrayIcon::alternaJanela() {
    if (janela_.isVisible()) {
        janela_.hide();
    } else {
        janela_.show();
        janela_.raise();
        janela_.activateWindow();
    }
}

void TrayIcon::PopupTrayIconPopup() {
    // The text is chosen each time the menu is about to open, from the window's visibility at that
    // moment.
    MenuOcultar_Restaurar->setText(rotulo(janela_.isVisible() ? "lblOcultar" : "lblRestaurar"));
}

} // namespace ui
