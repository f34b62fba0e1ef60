#pragma once

// A brushed-metal push button with a caption. Besides the usual pressed look while held down,
// it can be kept looking pressed in ("afundado"), for a transport key that shows it is engaged.

#include <QAbstractButton>

namespace widgets {

class MetalButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MetalButton(QWidget* parent = nullptr);

    void setAfundado(bool sunk);
    bool afundado() const { return afundado_; }
    // A symbol drawn left of the caption: none, play triangle or stop square.
    enum class Symbol { None, Play, Stop };
    void setSymbol(Symbol symbol);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool afundado_ = false;
    Symbol symbol_ = Symbol::None;
};

} // namespace widgets
