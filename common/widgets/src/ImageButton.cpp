/*
 * A button painted from up to three pictures, chosen on each paint by state: pressed while held
 * down, hover while under the mouse, normal otherwise. An optional hover highlight lightens
 * whichever picture is shown.
 */
#include "widgets/ImageButton.h"

#include <QPainter>

namespace widgets {

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
    // Hover events let the hover picture and the highlight follow the mouse.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover) {
    normal_ = normal;
    pressed_ = pressed;
    hover_ = hover;
    update();
}

void ImageButton::toggleLook() {
    normal_ = pressed_;
    pressed_ = hover_;
    hover_ = normal_;
    update();
}

QSize ImageButton::sizeHint() const {
    // Dividing by the device pixel ratio reports a 2x picture at its logical size. With no normal
    // picture the hint is 24 x 24.
    return normal_.isNull() ? QSize(24, 24) : normal_.size() / normal_.devicePixelRatio();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap& look = isDown() ? pressed_ : (underMouse() ? hover_ : normal_);
    // If the picture for the current state is null, nothing at all is painted.
    if (!look.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), look);
        if (hoverHighlight_ && underMouse() && !isDown()) {
            // Lighten only where the picture is opaque.
            QPixmap lit = look;
            {
                QPainter tint(&lit);
                // SourceAtop keeps the copy's own alpha, so transparent pixels stay transparent
                // and only the opaque shape brightens.
                tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                tint.fillRect(lit.rect(), QColor(255, 255, 255, 50));
            }
            p.drawPixmap(rect(), lit);
        }
    }
}

void ImageButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace widgets
