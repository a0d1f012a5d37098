#include "ui/LedLabel.h"

#include <QPainter>
#include <QPolygonF>

namespace efir {

namespace {

// Segments a..g of each digit, as bits 0..6.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

constexpr int kSegmentLength = 9;  // horizontal segment size, pixels
constexpr int kSegmentHeight = 7;  // vertical segment size, pixels
constexpr int kThickness = 2;

const QColor kBackground(12, 16, 12);
const QColor kLit(80, 255, 90);
const QColor kUnlit(28, 52, 30);

void drawCell(QPainter& p, QPointF origin, uint8_t lit) {
    const double w = kSegmentLength, h = kSegmentHeight, t = kThickness;
    // Segment rectangles relative to the cell's top-left corner.
    const QRectF segments[7] = {
        {t, 0, w, t},              // a
        {w + t, t, t, h},          // b
        {w + t, 2 * t + h, t, h},  // c
        {t, 2 * (t + h), w, t},    // d
        {0, 2 * t + h, t, h},      // e
        {0, t, t, h},              // f
        {t, t + h, w, t},          // g
    };
    for (int s = 0; s < 7; ++s)
        p.fillRect(segments[s].translated(origin), (lit >> s) & 1 ? kLit : kUnlit);
}

}  // namespace

LedLabel::LedLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedLabel::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void LedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    // A sunken one-pixel bevel.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(1, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 1, width() - 1, height() - 1);

    if (caption_.isEmpty()) return;
    // One cell per character, centred in equal parts of the width (the tuning zones).
    const double cellWidth = kSegmentLength + 2 * kThickness;
    const double cellHeight = 2 * kSegmentHeight + 3 * kThickness;
    const double part = double(width()) / caption_.size();
    const double top = (height() - cellHeight) / 2;
    for (int i = 0; i < caption_.size(); ++i) {
        const QChar c = caption_[i];
        const QPointF origin(i * part + (part - cellWidth) / 2, top);
        if (c.isDigit())
            drawCell(p, origin, kDigitSegments[c.digitValue()]);
        else if (c == '.')
            p.fillRect(QRectF(origin.x() + cellWidth / 2 - 1, top + cellHeight - kThickness - 1,
                              kThickness + 1, kThickness + 1),
                       kLit);
        else
            drawCell(p, origin, 0);
    }
}

}  // namespace efir
