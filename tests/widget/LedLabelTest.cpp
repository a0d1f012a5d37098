#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <map>
#include <string>

#include "ui/LedLabel.h"

namespace efir {
namespace {

// Lit segments of each character, as a seven-segment display shows it.
const std::map<std::string, char> kGlyphs{
    {"abcdef", '0'}, {"bc", '1'},  {"abdeg", '2'},   {"abcdg", '3'},  {"bcfg", '4'}, {"acdfg", '5'},
    {"acdefg", '6'}, {"abc", '7'}, {"abcdefg", '8'}, {"abcdfg", '9'}, {"", ' '}};

bool differs(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 24;
}

// Reads the caption back from the drawn label: in each of the six equal parts of the width
// the cell's bounding box, and in it the seven segments' places; a box much lower than a
// cell is the point.
std::string readLeds(const QImage& image) {
    const QRgb background = image.pixel(1, 1);  // inside the bevel
    int brightest = 0;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    const int litAbove = (qGray(background) + brightest) / 2;

    std::string text;
    int cellHeight = 0;
    for (int i = 0; i < 6; ++i) {
        const int from = std::max(1, image.width() * i / 6);
        const int to = std::min(image.width() - 1, image.width() * (i + 1) / 6);
        int x0 = to, x1 = -1, y0 = image.height(), y1 = -1;
        for (int y = 1; y < image.height() - 1; ++y)
            for (int x = from; x < to; ++x)
                if (differs(image.pixel(x, y), background)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (x1 < 0) {
            text += '_';  // nothing drawn
            continue;
        }
        cellHeight = std::max(cellHeight, y1 - y0 + 1);
        if (y1 - y0 + 1 < 6) {
            text += '.';
            continue;
        }
        const int xm = (x0 + x1) / 2, ym = (y0 + y1) / 2, h = y1 - y0;
        const struct {
            char name;
            int x, y;
        } places[] = {{'a', xm, y0}, {'b', x1, y0 + h / 4},     {'c', x1, y0 + 3 * h / 4},
                      {'d', xm, y1}, {'e', x0, y0 + 3 * h / 4}, {'f', x0, y0 + h / 4},
                      {'g', xm, ym}};
        std::string lit;
        for (const auto& p : places)
            if (qGray(image.pixel(p.x, p.y)) > litAbove) lit += p.name;
        const auto glyph = kGlyphs.find(lit);
        text += glyph == kGlyphs.end() ? '?' : glyph->second;
    }
    return text;
}

TEST(LedLabel, EachCharacterIsDrawnWithItsOwnSegments) {
    LedLabel label;
    label.resize(115, 30);  // as on the Radio page
    for (const char* caption : {" 64.00", "106.60", "123.45", "789.99", "800.00"}) {
        label.setCaption(caption);
        EXPECT_EQ(readLeds(label.grab().toImage()), caption);
    }
}

}  // namespace
}  // namespace efir
