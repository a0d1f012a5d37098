/*
 * Paints the button icons with QPainter calls at run time, so no image files are loaded. The
 * public function renders the same glyph twice, in its normal colours and in greys, and files the
 * pixmaps under QIcon's Normal and Disabled modes, so a button changes picture with its enabled
 * state.
 */
#include "ui/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace efir {

namespace {

QPixmap draw(Glyph glyph, bool enabled) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = enabled ? QColor(20, 20, 20) : QColor(150, 150, 150);
    switch (glyph) {
        case Glyph::OpenFolder: {
            const QColor body = enabled ? QColor(230, 190, 60) : QColor(205, 205, 205);
            p.setPen(QPen(ink, 1));
            p.setBrush(body);
            // Outline points lie on half pixels so that the one-pixel pen covers whole ones: an
            // edge at x = 1.5 fills the column from 1 to 2.
            p.drawPolygon(
                QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}}));
            p.setBrush(enabled ? QColor(250, 220, 110) : QColor(225, 225, 225));
            // Painted after the body, since the flap has to cover its lower part.
            p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
            break;
        }
        case Glyph::Play: {
            p.setPen(Qt::NoPen);
            p.setBrush(enabled ? QColor(30, 140, 40) : QColor(160, 160, 160));
            p.drawPolygon(QPolygonF({{4, 2}, {13, 8}, {4, 14}}));
            break;
        }
        case Glyph::Stop:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRect(QRectF(3.5, 3.5, 9, 9));
            break;
        case Glyph::Pause:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRect(QRectF(3.5, 3, 3, 10));
            p.drawRect(QRectF(9.5, 3, 3, 10));
            break;
    }
    return pixmap;
}

}  // namespace

QIcon glyphIcon(Glyph glyph) {
    QIcon icon;
    icon.addPixmap(draw(glyph, true), QIcon::Normal);
    icon.addPixmap(draw(glyph, false), QIcon::Disabled);
    return icon;
}

}  // namespace efir
