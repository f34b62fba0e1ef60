#pragma once

// An LED text display of a fixed number of characters, its text centred or left-aligned, that
// can scroll its text through the display at a given speed.

#include "widgets/LedPainter.h"

#include <QTimer>
#include <QWidget>

namespace widgets {

class LedLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit LedLabel(QWidget* parent = nullptr, int characters = 8);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setCharacters(int characters);
    int characters() const { return characters_; }
    // Qt::AlignHCenter or Qt::AlignLeft.
    void setAlignment(Qt::Alignment alignment);
    // Moves the text one character to the left every `msPerCharacter` ms; 0 stops scrolling.
    void setScrollInterval(int msPerCharacter);
    int scrollInterval() const { return scrollMs_; }
    void setColors(const LedColors& colors);

    // The characters the display shows now, exactly `characters()` of them.
    QString displayedText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    QString text_;
    int characters_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    int scrollMs_ = 0;
    int scrollOffset_ = 0;
    QTimer scrollTimer_;
    LedColors colors_;
};

} // namespace widgets
