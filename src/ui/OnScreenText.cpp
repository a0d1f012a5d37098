#include "ui/OnScreenText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace efir {

namespace {
constexpr int kMargin = 8;   // from the video's edges
constexpr int kPadding = 6;  // around the text inside the box
}  // namespace

OnScreenText::OnScreenText(QWidget* video) : QWidget(video) {
    // Clicks, double-clicks and the pointer's movement belong to the video underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        hide();
        text_.clear();
    });
    // The video changes size when it moves into the full-screen window.
    video->installEventFilter(this);
    hide();
}

void OnScreenText::showText(const QString& text, int milliseconds) {
    text_ = text;
    fit();
    show();
    raise();
    update();
    timer_.start(milliseconds);
}

void OnScreenText::fit() {
    const QWidget* video = parentWidget();
    // Polished first, so the font measured is the font painted.
    ensurePolished();
    // Legible on a small window and in full screen alike.
    QFont f = font();
    f.setPixelSize(std::max(11, video->height() / 20));
    f.setBold(true);
    setFont(f);
    const QFontMetrics metrics = fontMetrics();
    const int available = std::max(0, video->width() - 2 * kMargin);
    shown_ = metrics.elidedText(text_, Qt::ElideMiddle, available - 2 * kPadding);
    // A pixel to spare: the advance is rounded, the drawn text is not.
    const int width = std::min(available, metrics.horizontalAdvance(shown_) + 2 * kPadding + 1);
    setGeometry(kMargin, kMargin, width, metrics.height() + 2 * kPadding);
}

bool OnScreenText::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) fit();
    return QWidget::eventFilter(watched, event);
}

void OnScreenText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(rect(), 4, 4);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
               shown_);
}

}  // namespace efir
