#pragma once

// The recorder's notification-area icon: a click toggles the window, a right click opens the
// menu 200 ms later, and while recording the icon cycles through four frames (five, the fifth
// the fault frame, while a station is being reconnected). UI thread only.

#include <QIcon>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace ui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervaloIconeMs = 600;
    static constexpr int kIntervaloPopupMs = 200;

    explicit TrayIcon(QWidget& janela, QObject* parent = nullptr);
    ~TrayIcon() override;

    // The frame after `quadro` (1..4, or 1..5 when not every station is connected).
    static int proximoQuadro(int quadro, bool conectados);

    int QuadroIcone() const { return QuadroIcone_; }
    QMenu& menu() const { return *PopupTrayIcon; }
    // The icon shown now: frame 1..5.
    int quadroMostrado() const { return quadroMostrado_; }

    // The engine's StreamingsConectados, read on each tick (must not block); unset: connected.
    void setFonteConectados(std::function<bool()> conectados) { conectados_ = std::move(conectados); }

public slots:
    void setGravando(bool gravando);
    void setOcupado(bool ocupado);
    void TimerIconeTimer();
    // Left click: hide the window if it shows, otherwise show it.
    void alternaJanela();

signals:
    void alternaGravacao();
    void fechar();

private:
    void PopupTrayIconPopup();
    void mostraQuadro(int quadro);
    QString rotulo(const char* nome) const;

    QWidget& janela_;
    std::function<bool()> conectados_;
    std::array<QIcon, 5> quadros_;
    int QuadroIcone_ = 0;
    int quadroMostrado_ = 1;
    QSystemTrayIcon* bandeja_ = nullptr;
    QMenu* PopupTrayIcon = nullptr;
    QAction* MenuAtivar_Desativar = nullptr;
    QAction* MenuOcultar_Restaurar = nullptr;
    QTimer TimerIcone;
    QTimer TimerPopup;
};

} // namespace ui
