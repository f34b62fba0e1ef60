#pragma once

// The display's two spectrum views and the switch between them: ModoSpectrum 0 and 1 show the
// 2-D bars, 2 the 3-D view; the popup menu of both panels ("Mudar Visualização...") steps
// 0 -> 1 -> 2 -> 0. TimerSpectrum drives whichever view the mode shows while it is enabled
// (recording); it stands still while the window is hidden or minimised, and neither view draws
// then. UI thread only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class Spectrum3DView;
class SpectrumBox;

class SpectrumViews : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervaloMs = 33;
    // The channel of the station shown, when the recording list has one.
    using CanalExibido = std::function<std::optional<quint32>()>;

    // Makes the 3-D view in its panel, reading the 2-D bars' FFT source, so both views show
    // the same data. The menu opens on either panel.
    SpectrumViews(QWidget& pnSpectrumPBox, SpectrumBox& SpectrumPBox, QWidget& pnSpectrum3D,
                  CanalExibido canalExibido, QObject* parent = nullptr);

    int ModoSpectrum() const { return ModoSpectrum_; }
    // The stored mode (0, 1 or 2; anything else counts as 0), shown at once when a view is.
    void setModoSpectrum(int modo);
    // Shows the panel of the mode (a connected station), the other hidden.
    void mostra();
    // Hides both panels.
    void esconde();
    // The channel of the station shown, for the 3-D view when it is the one shown.
    void segueCanal(quint32 canal);
    Spectrum3DView& spectrum3D() const { return *Spectrum3D_; }
    // Enabled while recording; the timer itself runs only while the window is also shown.
    void setTimerSpectrumEnabled(bool enabled);
    bool timerSpectrumEnabled() const { return timerEnabled_; }
    const QTimer& TimerSpectrum() const { return TimerSpectrum_; }
    QMenu& popSpectrum() const { return *popSpectrum_; }

public slots:
    void MudarVisualizao1Click();
    void TimerSpectrumTimer();

protected:
    // The window shown, hidden, minimised or restored.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTimer();

    QWidget& pnSpectrumPBox_;
    SpectrumBox& SpectrumPBox_;
    QWidget& pnSpectrum3D_;
    Spectrum3DView* Spectrum3D_ = nullptr;
    CanalExibido canalExibido_;
    int ModoSpectrum_ = 0;
    QTimer TimerSpectrum_;
    bool timerEnabled_ = false;
    QWidget* watchedWindow_ = nullptr;
    QMenu* popSpectrum_ = nullptr;
};

} // namespace ui
