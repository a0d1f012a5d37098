/*
 * Runs a text wider than its widget leftward, a pixel every 40 ms, and lets one that fits stand
 * still. A new text or size goes through restart, which begins again at offset 0.
 */
#include "ui/ScrollingText.h"

#include <QFontMetrics>
#include <QPainter>

namespace efir {

namespace {

constexpr int kStepMs = 40;

}  // namespace

ScrollingText::ScrollingText(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // After text and gap together the second copy stands where the first began, so the wrap to
        // 0 shows no jump.
        const int cycle = fontMetrics().horizontalAdvance(text_) + kGap;
        offset_ = (offset_ + 1) % cycle;
        update();
    });
}

void ScrollingText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    restart();
}

void ScrollingText::resizeEvent(QResizeEvent*) {
    restart();
}

void ScrollingText::restart() {
    offset_ = 0;
    if (fontMetrics().horizontalAdvance(text_) > width())
        timer_.start();
    else
        timer_.stop();
    update();
}

void ScrollingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // drawText wants the baseline: height 30, ascent 15 and descent 5 give 20, so the text spans 5
    // to 25, centred.
    const int baseline = (height() + fontMetrics().ascent() - fontMetrics().descent()) / 2;
    painter.drawText(-offset_, baseline, text_);
    // The text's next turn follows it in.
    if (scrolling())
        painter.drawText(-offset_ + fontMetrics().horizontalAdvance(text_) + kGap, baseline, text_);
}

}  // namespace efir
