#pragma once

// A frameless top-level window whose outline and background come from a skin picture: pixels
// of the picture that are transparent are not part of the window. The user drags the window by
// any point that no child control takes for itself.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace widgets {

class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedWindow(QWidget* parent = nullptr);

    // The window takes the picture's size and shape.
    void setSkin(const QPixmap& skin);
    const QPixmap& skin() const { return skin_; }
    // Puts the window in the middle of the screen it is on.
    void centerOnScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap skin_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

} // namespace widgets
