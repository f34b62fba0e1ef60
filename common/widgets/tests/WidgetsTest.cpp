/*
 * Qt Test cases for the skin widgets. Each one drives a widget through its public calls or
 * synthetic input events, then checks what the widget displays or reports. solid builds a small
 * one-colour pixmap whose cacheKey identifies it, and sine builds interleaved stereo float frames
 * from the shared tone generator. Timer-driven checks poll with the QTRY macros instead of fixed
 * sleeps.
 */
#include "widgets/ImageButton.h"
#include "widgets/LedLabel.h"
#include "widgets/LedNumber.h"
#include "widgets/LedSpinEdit.h"
#include "widgets/LevelMeter.h"
#include "widgets/OscilloscopeView.h"
#include "widgets/SkinnedWindow.h"
#include "widgets/SpectrumView.h"

#include "Tones.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <vector>

using namespace widgets;

namespace {

QPixmap solid(const QColor& c) {
    QPixmap p(16, 16);
    p.fill(c);
    return p;
}

// Stereo frames of a sine tone.
std::vector<float> sine(double hz, int rate, std::size_t frames, double amplitude) {
    return testsupport::Tone{hz, rate, amplitude, 2}.f32(frames);
}

} // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void imageButtonLooksRotate() {
        ImageButton b;
        const QPixmap play = solid(Qt::green);
        const QPixmap pause = solid(Qt::red);
        b.setImages(play, pause, play);
        b.toggleLook();
        // Comparing cacheKey checks that the very same pixmaps come back, not equal-looking
        // copies. One toggle swaps the looks, and a second toggle restores them.
        QCOMPARE(b.normalImage().cacheKey(), pause.cacheKey());
        QCOMPARE(b.pressedImage().cacheKey(), play.cacheKey());
        QCOMPARE(b.hoverImage().cacheKey(), pause.cacheKey());
        b.toggleLook();
        QCOMPARE(b.normalImage().cacheKey(), play.cacheKey());
        QCOMPARE(b.pressedImage().cacheKey(), pause.cacheKey());
        QCOMPARE(b.hoverImage().cacheKey(), play.cacheKey());
    }

    void ledLabelPlacesAndScrollsItsText() {
        LedLabel label(nullptr, 8);
        label.setText(QStringLiteral("12:34"));
        // In eight cells, the five-character text centres with one blank before it and two after.
        QCOMPARE(label.displayedText(), QStringLiteral(" 12:34  "));
        label.setAlignment(Qt::AlignLeft);
        QCOMPARE(label.displayedText(), QStringLiteral("12:34   "));
        label.setText(QStringLiteral("RADIO SAO JOAO"));
        // When not scrolling, text longer than the cells is cut to the first eight characters.
        QCOMPARE(label.displayedText(), QStringLiteral("RADIO SA"));

        label.setCharacters(4);
        label.setText(QStringLiteral("AB"));
        label.setScrollInterval(10);
        // Just after scrolling starts, the four cells are blank. The text then enters from the
        // right, and after "B   " it wraps back to "   A". Setting the interval to 0 stops
        // scrolling and shows the text left-aligned again.
        QCOMPARE(label.displayedText(), QStringLiteral("    "));
        // The text comes in from the right, one character per step, and goes round again.
        QTRY_COMPARE_WITH_TIMEOUT(label.displayedText(), QStringLiteral("   A"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(label.displayedText(), QStringLiteral("  AB"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(label.displayedText(), QStringLiteral("B   "), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(label.displayedText(), QStringLiteral("   A"), 1000);
        label.setScrollInterval(0);
        QCOMPARE(label.displayedText(), QStringLiteral("AB  "));
    }

    void ledNumberKeepsItsRange() {
        LedNumber n(nullptr, 3);
        n.setRange(0, 320);
        n.setValue(64);
        // Three digits pad 64 with a zero. Later values of 999 and -5 clamp to the range ends, and
        // a disabled number shows blanks.
        QCOMPARE(n.displayedText(), QStringLiteral("064"));
        n.setLeadingZerosBlank(true);
        QCOMPARE(n.displayedText(), QStringLiteral(" 64"));
        n.setValue(999);
        QCOMPARE(n.value(), 320);
        n.setValue(-5);
        QCOMPARE(n.value(), 0);
        n.setEnabled(false);
        QCOMPARE(n.displayedText(), QStringLiteral("   "));
    }

    void spinnerStepsByKeysAndArrows() {
        LedSpinEdit spin;
        spin.resize(70, 34);
        spin.setRange(-1, 24);
        QSignalSpy changed(&spin, &LedSpinEdit::valueChanged);
        QTest::keyClick(&spin, Qt::Key_Down);
        QCOMPARE(spin.value(), -1);
        QTest::keyClick(&spin, Qt::Key_Down); // stays at the minimum, no change signalled
        QCOMPARE(spin.value(), -1);
        QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(spin.width() - 5, 5));
        QCOMPARE(spin.value(), 0);
        // Two changes are counted: the first Down and the click on the right-hand arrow. The
        // second Down at the minimum emits nothing.
        QCOMPARE(changed.count(), 2);
    }

    void levelMeterFollowsPeaksAndFalls() {
        LevelMeter m;
        m.resize(200, 12);
        const auto s = sine(1000, 44100, 1024, 1.0f);
        m.setLevel(LevelMeter::peakOf(s.data(), 1024, 0, 2));
        QVERIFY(m.barFraction() > 0.99f);
        // 0.5 is about -6.02 dB, so its fraction is the range less 6.02 dB, over the range.
        QCOMPARE(LevelMeter::fractionOf(0.5f), (LevelMeter::kRangeDb - 6.0206f) / LevelMeter::kRangeDb);
        m.setLevel(0.0f);
        // One silent update lowers the bar only a little, while the peak marker stays put. Two
        // hundred silent updates bring both to zero.
        QVERIFY(m.barFraction() < 0.99f && m.barFraction() > 0.9f); // falls at a steady rate
        QVERIFY(m.peakFraction() > 0.99f);                          // the peak marker holds
        for (int i = 0; i < 200; ++i) {
            m.setLevel(0.0f);
        }
        QCOMPARE(m.barFraction(), 0.0f);
        QCOMPARE(m.peakFraction(), 0.0f);
    }

    void spectrumShowsATonesFrequency() {
        // 64 periods in one transform's length: all of it in bin 64.
        const testsupport::Tone bin64{64.0, static_cast<int>(SpectrumView::kFftSize), 1.0, 1};
        // The tone's rate equals the transform length, so 64 Hz gives exactly 64 periods per
        // block.
        const auto mags = SpectrumView::magnitudes(bin64.f32(SpectrumView::kFftSize));
        QVERIFY(std::abs(mags[64] - 1.0f) < 0.05f);
        // Bin 80 is far from the tone, so it picks up almost nothing from the window's spread.
        QVERIFY(mags[80] < 0.01f);

        SpectrumView view(nullptr, 32);
        view.resize(200, 80);
        view.setSampleRate(44100);
        const auto tone = sine(1000, 44100, 2048, 0.5f);
        // At 0.5 amplitude (about -6 dB), the 1 kHz bar reaches about 0.9. Bar 2 covers roughly 58
        // to 70 Hz, far from the tone.
        view.feed(tone.data(), 2048);
        const auto& bars = view.bars();
        const auto loudest = std::max_element(bars.begin(), bars.end()) - bars.begin();
        // 1 kHz on a 40 Hz .. 16 kHz log scale of 32 bars lies in bar 16 or 17.
        QVERIFY2(loudest >= 15 && loudest <= 17, qPrintable(QString::number(loudest)));
        QVERIFY(bars[2] < 0.2f);
        QSignalSpy dbl(&view, &SpectrumView::doubleClicked);
        QTest::mouseDClick(&view, Qt::LeftButton);
        QCOMPARE(dbl.count(), 1);
    }

    void oscilloscopeKeepsTheLatestTrace() {
        OscilloscopeView scope;
        const auto tone = sine(1000, 44100, 2048, 0.5f);
        scope.feed(tone.data(), 2048);
        QCOMPARE(scope.trace().size(), std::size_t{512});
        // Of the 2048 frames fed, only the latest 512 remain. The last point is compared with the
        // left sample, which relies on both channels holding the same value.
        QCOMPARE(scope.trace().back(), tone[2 * 2047]);
    }

    void skinnedWindowTakesItsShapeAndIsDragged() {
        QPixmap skin(100, 80);
        skin.fill(Qt::transparent);
        {
            QPainter p(&skin);
            // Without antialiasing, the corners are fully transparent, so point (1, 1) falls
            // outside the mask while the centre falls inside.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(Qt::gray);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRect(0, 0, 100, 80), 20, 20);
        }
        SkinnedWindow w;
        w.setSkin(skin);
        QCOMPARE(w.size(), QSize(100, 80));
        QVERIFY(!w.mask().contains(QPoint(1, 1)));
        QVERIFY(w.mask().contains(QPoint(50, 40)));
        w.move(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint start = w.pos();
        const QPointF local(50, 40);
        QMouseEvent press(QEvent::MouseButtonPress, local, w.mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        const QPointF moved = w.mapToGlobal(local) + QPointF(30, 20);
        // No button changes on the move, but the left button is held, which is what mouseMoveEvent
        // checks before moving.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), moved, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(30, 20), moved, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
        // The comparison polls because the window may reach its new position only after the events
        // are handled.
        QTRY_COMPARE(w.pos(), start + QPoint(30, 20));
    }
};

QTEST_MAIN(WidgetsTest)
#include "WidgetsTest.moc"
