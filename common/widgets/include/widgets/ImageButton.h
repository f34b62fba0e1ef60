#pragma once

// A button drawn from three pictures: normal, pressed (while held down) and hover (while the
// mouse is over it).

#include <QAbstractButton>
#include <QPixmap>

namespace widgets {

class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    void setImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover);
    const QPixmap& normalImage() const { return normal_; }
    const QPixmap& pressedImage() const { return pressed_; }
    const QPixmap& hoverImage() const { return hover_; }
    // Rotates the looks: normal takes the pressed picture, pressed the hover picture, and hover
    // the new normal one. With a two-look set (A, B, A) this swaps A and B.
    void toggleLook();
    // Lightens whatever picture shows while the mouse is over the button: a hover cue for
    // buttons whose hover picture is their normal one.
    void setHoverHighlight(bool on) { hoverHighlight_ = on; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap normal_;
    QPixmap pressed_;
    QPixmap hover_;
    bool hoverHighlight_ = false;
};

} // namespace widgets
