/*
 * Keeps two independent lines to draw over the video: a message that a timer clears and a
 * recording line that stays until it is set empty. The setters only store the text and ask the
 * video widget to update; the widget then calls back into paint through the overlay set in the
 * constructor.
 */
#include "ui/OnScreenText.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/VideoWidget.h"

namespace efir {

namespace {
constexpr int kMargin = 8;   // from the video's edges
constexpr int kPadding = 6;  // around the text inside the box
}  // namespace

OnScreenText::OnScreenText(VideoWidget& video) : QObject(&video), video_(video) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        text_.clear();
        video_.update();
    });
    video.setOverlay([this](QPainter& painter, const QRect& area) { paint(painter, area); });
}

void OnScreenText::showText(const QString& text, int milliseconds) {
    text_ = text;
    video_.update();
    // Starting a running timer begins its time afresh: a second message 1500 ms after the first,
    // at the default 2000, stays until 3500.
    timer_.start(milliseconds);
}

void OnScreenText::setRecordingLine(const QString& line) {
    if (line == recording_) return;
    recording_ = line;
    video_.update();
}

void OnScreenText::paint(QPainter& painter, const QRect& video) const {
    if (!text_.isEmpty()) paintBox(painter, video, text_, Qt::white, false);
    if (!recording_.isEmpty()) paintBox(painter, video, recording_, QColor(255, 40, 40), true);
}

void OnScreenText::paintBox(QPainter& painter, const QRect& video, const QString& text,
                            const QColor& color, bool right) const {
    // Legible on a small window and in full screen alike.
    QFont f = video_.font();
    // A twentieth of the height: 36 pixels on a video 720 high, and never under 11, which takes
    // over below 220.
    f.setPixelSize(std::max(11, video.height() / 20));
    f.setBold(true);
    const QFontMetrics metrics(f);
    const int available = std::max(0, video.width() - 2 * kMargin);
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, available - 2 * kPadding);
    // A pixel to spare: the advance is rounded, the drawn text is not.
    const int width = std::min(available, metrics.horizontalAdvance(shown) + 2 * kPadding + 1);
    // QRect's right() is the last pixel inside, hence the + 1: on a video 640 wide a box of 100
    // starts at 639 + 1 - 8 - 100 = 532 and ends 8 short of the edge.
    const int left = right ? video.right() + 1 - kMargin - width : video.left() + kMargin;
    const QRect box(left, video.top() + kMargin, width, metrics.height() + 2 * kPadding);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(box.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    painter.restore();
}

}  // namespace efir
