/*
 * Shows a line of text in a fixed number of LED cells, either aligned and cut to fit, or scrolling
 * through the cells on a timer. step advances scrollOffset_ on each tick. displayedText turns
 * text_ and that offset into exactly characters_ cells, and paintEvent lays them out in the bezel
 * glass through LedPainter. Changing the text or the interval restarts the scroll.
 */
#include "widgets/LedLabel.h"

#include "widgets/Bezel.h"

#include <QPainter>

namespace widgets {

LedLabel::LedLabel(QWidget* parent, int characters) : QWidget(parent), characters_(characters) {
    connect(&scrollTimer_, &QTimer::timeout, this, &LedLabel::step);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedLabel::setText(const QString& text) {
    // Identical text returns early, so repeated updates with the same text do not restart a
    // running scroll.
    if (text == text_) {
        return;
    }
    text_ = text;
    scrollOffset_ = 0;
    update();
}

void LedLabel::setCharacters(int characters) {
    characters_ = std::max(1, characters);
    update();
}

void LedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void LedLabel::setScrollInterval(int msPerCharacter) {
    // Negative intervals count as 0, which stops the timer and shows the text without scrolling.
    scrollMs_ = std::max(0, msPerCharacter);
    scrollOffset_ = 0;
    if (scrollMs_ > 0) {
        scrollTimer_.start(scrollMs_);
    } else {
        scrollTimer_.stop();
    }
    update();
}

void LedLabel::setColors(const LedColors& colors) {
    colors_ = colors;
    update();
}

void LedLabel::step() {
    if (text_.isEmpty()) {
        return;
    }
    // The text enters from the right edge and leaves on the left, then comes round again.
    scrollOffset_ = (scrollOffset_ + 1) % static_cast<int>(text_.size() + characters_);
    update();
}

QString LedLabel::displayedText() const {
    if (scrollMs_ > 0 && !text_.isEmpty()) {
        // The band starts with one blank per cell. For "HELLO" in 8 cells: offset 0 shows all
        // blanks, offset 3 shows five blanks then "HEL", and offset 8 wraps round to show "HELLO"
        // and three blanks.
        const QString band = QString(characters_, u' ') + text_;
        QString shown;
        for (int i = 0; i < characters_; ++i) {
            shown += band.at((scrollOffset_ + i) % band.size());
        }
        return shown;
    }
    const QString cut = text_.left(characters_);
    // pad is never negative, because cut is at most characters_ long.
    const qsizetype pad = characters_ - cut.size();
    if (alignment_ & Qt::AlignLeft) {
        return cut + QString(pad, u' ');
    }
    // Any alignment without AlignLeft centres the text, and an odd pad puts the extra space on the
    // right: "ABC" in 8 cells gives 2 spaces, "ABC", then 3 spaces.
    return QString(pad / 2, u' ') + cut + QString(pad - pad / 2, u' ');
}

QSize LedLabel::sizeHint() const {
    return {characters_ * 16 + 12, 34};
}

void LedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF glass = Bezel::paintGlass(p, rect(), colors_.background);
    const QString shown = displayedText();
    const qreal margin = std::max<qreal>(2.0, glass.height() * 0.14);
    const qreal h = glass.height() - 2 * margin;
    // The weight counts ':' and '.' as narrow cells. The floor of 1 keeps the division below from
    // being by zero when the text is empty.
    const qreal weight = std::max<qreal>(LedPainter::textWeight(shown), 1.0);
    // The cell width is 0.6 of the digit height, unless the glass is too narrow for the whole
    // text, in which case it shrinks to fit. The row is then centred.
    const qreal digitWidth = std::min(h * 0.6, (glass.width() - 2 * margin) / weight);
    const qreal total = digitWidth * weight;
    const qreal x = glass.left() + (glass.width() - total) / 2;
    LedPainter::paintText(p, QPointF(x, glass.top() + margin), digitWidth, h, shown, colors_);
}

} // namespace widgets
