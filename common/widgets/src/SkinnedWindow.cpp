/*
 * A frameless, translucent top-level window whose size and clickable outline come from a skin
 * pixmap, and which the left button drags from anywhere on it. setSkin fixes the size and mask,
 * and paintEvent just draws the pixmap. A press first asks the window system to move the window.
 * Otherwise it records a grab offset, which mouseMoveEvent applies while the left button is held
 * and mouseReleaseEvent ends.
 */
#include "widgets/SkinnedWindow.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace widgets {

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void SkinnedWindow::setSkin(const QPixmap& skin) {
    skin_ = skin;
    // Size is in device-independent pixels: a 200x160 skin at pixel ratio 2 gives a 100x80 window.
    setFixedSize(skin.size() / skin.devicePixelRatio());
    // The outline comes from the picture's transparency.
    setMask(skin.mask());
    update();
}

void SkinnedWindow::centerOnScreen() {
    const QScreen* s = screen();
    if (s == nullptr) {
        return;
    }
    const QRect area = s->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, skin_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Let the window system move it where it can (Wayland needs this); otherwise move it
    // ourselves as the mouse goes.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    dragging_ = true;
    // The offset from the window's top-left to the cursor keeps the grabbed point under the cursor
    // while moving.
    grabOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - grabOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace widgets
