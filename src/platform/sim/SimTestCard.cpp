/*
 * Draws whole YUY2 frames in software: a station card, snow or a plain flash. The still part of a
 * station card is kept in card_ and redrawn only when its key changes; each frame is a copy of it,
 * with the sweeping box painted on the copy alone. Snow does not touch that cache but carries its
 * noise state from one call to the next.
 */
#include "platform/sim/SimTestCard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/sim/SimFont.h"

namespace efir::sim {

namespace {

struct Yuv {
    uint8_t y, u, v;
};

// BT.601 studio range from RGB in 0..1.
Yuv fromRgb(double r, double g, double b) {
    // Dividing the colour differences by 1.772 and 1.402 brings them to -0.5..0.5, so chroma stays
    // within 16..240, luma within 16..235, and no cast overflows.
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value)); };
    return {byte(16 + 219 * luma), byte(128 + 224 * (b - luma) / 1.772),
            byte(128 + 224 * (r - luma) / 1.402)};
}

// A fully saturated colour of a hue (degrees) at a brightness (0..1).
Yuv fromHue(double hue, double value) {
    // h is the place on the colour circle in sixths, from 0 to just under 6. Station 1 has hue
    // 137.508, so h is about 2.29 and x about 0.29 of value: green with some blue.
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = value * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = value, g = x;
            break;
        case 1:
            r = x, g = value;
            break;
        case 2:
            g = value, b = x;
            break;
        case 3:
            g = x, b = value;
            break;
        case 4:
            r = x, b = value;
            break;
        default:
            r = value, b = x;
            break;
    }
    return fromRgb(r, g, b);
}

// 75% bars, studio range.
constexpr std::array<Yuv, 7> kBars{{
    {180, 128, 128},  // white
    {162, 44, 142},   // yellow
    {131, 156, 44},   // cyan
    {112, 72, 58},    // green
    {84, 184, 198},   // magenta
    {65, 100, 212},   // red
    {35, 212, 114},   // blue
}};
constexpr Yuv kBlack{16, 128, 128};
constexpr Yuv kWhite{235, 128, 128};

// Neighbouring stations get hues far apart.
constexpr double kGoldenAngle = 137.508;  // degrees

struct Layout {
    int barsEnd, accentEnd, infoEnd;  // rows
    // Multiplied before dividing, so each row rounds down only once: a height of 576 gives 336,
    // 384 and 528.
    explicit Layout(int height)
        : barsEnd(height * 7 / 12), accentEnd(height * 2 / 3), infoEnd(height * 11 / 12) {}
};

// Pixels of a YUY2 picture; chroma is shared by each even/odd pixel pair.
class Canvas {
  public:
    Canvas(std::vector<uint8_t>& data, int width, int height)
        : data_(data), width_(width), height_(height) {}

    // Fills up to but not including x1 and y1, cut to the picture. The pixel at x = 5 has luma
    // byte 10 but chroma bytes 9 and 11, shared with x = 4, so an odd edge also tints the
    // neighbour outside it.
    void fill(int x0, int y0, int x1, int y1, Yuv c) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_), y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = data_.data() + static_cast<size_t>(y) * width_ * 2;
            for (int x = x0; x < x1; ++x) {
                row[x * 2] = c.y;
                row[(x & ~1) * 2 + 1] = c.u;
                row[(x & ~1) * 2 + 3] = c.v;
            }
        }
    }

    void text(int x, int y, std::string_view text, int scale, Yuv c) {
        for (char ch : text) {
            if (!startsGlyph(ch)) continue;
            const Glyph& glyph = glyphFor(ch);
            // Bit 4 of a glyph row is its leftmost column; each set bit becomes a square of scale
            // by scale pixels.
            for (int r = 0; r < kGlyphHeight; ++r)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (glyph[r] & (0x10 >> col))
                        fill(x + col * scale, y + r * scale, x + (col + 1) * scale,
                             y + (r + 1) * scale, c);
            x += kGlyphAdvance * scale;
        }
    }

  private:
    std::vector<uint8_t>& data_;
    int width_, height_;
};

// The frame's bytes are left to the caller, so each is written once.
VideoFrame frameHeader(int width, int height) {
    VideoFrame frame;
    frame.format = PixelFormat::YUY2;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 2;
    return frame;
}

}  // namespace

void SimTestCard::drawStatic(const Key& key) {
    const int w = key.width, h = key.height;
    card_.assign(static_cast<size_t>(w) * h * 2, 0);
    Canvas canvas(card_, w, h);
    const Layout layout(h);

    // Each bar ends where the next one starts: at width 720 the second runs from 102 to 204. The
    // last ends at w itself, so rounding leaves no gap.
    for (int bar = 0; bar < 7; ++bar) {
        // Bar edges on even pixels, so no chroma pair straddles two bars.
        const int x0 = (w * bar / 7) & ~1, x1 = bar == 6 ? w : (w * (bar + 1) / 7) & ~1;
        canvas.fill(x0, 0, x1, layout.barsEnd, kBars[bar]);
    }

    const double hue = kGoldenAngle * static_cast<double>(key.station);
    canvas.fill(0, layout.barsEnd, w, layout.accentEnd, fromHue(hue, 0.75));
    canvas.fill(0, layout.accentEnd, w, layout.infoEnd, fromHue(hue, 0.2));
    canvas.fill(0, layout.infoEnd, w, h, kBlack);

    // The channel number as large as the band allows, the name at half that size; both
    // shrink until they fit across the frame.
    const std::string number = std::to_string(key.channel);
    const int bandHeight = layout.infoEnd - layout.accentEnd;
    const int margin = std::max(1, bandHeight / 10);
    const int side = std::max(1, w / 40);
    // Starts from the largest scale the band's height allows. At scale 1 a long name may still be
    // too wide; fill() then cuts it at the frame's edge.
    int big = std::max(1, (bandHeight - 2 * margin) / kGlyphHeight);
    auto nameScale = [](int scale) { return std::max(1, scale / 2); };
    auto lineWidth = [&](int scale) {
        return textWidth(number, scale) + 3 * scale + textWidth(key.name, nameScale(scale));
    };
    while (big > 1 && lineWidth(big) > w - 2 * side) --big;
    const int top = layout.accentEnd + margin;
    canvas.text(side, top, number, big, kWhite);
    const int small = nameScale(big);
    // Lowered by the difference in glyph height, so number and name share a bottom edge.
    canvas.text(side + textWidth(number, big) + 3 * big, top + (big - small) * kGlyphHeight,
                key.name, small, kWhite);
}

VideoFrame SimTestCard::station(int width, int height, int32_t channel, std::string_view name,
                                size_t station, uint64_t frameNumber,
                                std::vector<uint8_t> storage) {
    Key key{width, height, channel, std::string(name), station};
    if (!(key == key_) || card_.empty()) {
        drawStatic(key);
        key_ = std::move(key);
    }
    VideoFrame frame = frameHeader(width, height);
    frame.data = std::move(storage);
    frame.data.assign(card_.begin(), card_.end());

    const Layout layout(height);
    // The box follows a triangle wave. At width 720 it is 60 wide, moves 10 a frame and has 660 to
    // travel, so the period is 1320: frame 66 puts it at 660, frame 67 at 650 and frame 132 back
    // at 0.
    const int boxWidth = std::max(2, (width / 12) & ~1);
    const int step = std::max(2, (width / 64) & ~1);
    const int travel = width - boxWidth;
    // At width 2 the travel is 0; a period of at least 1 keeps the modulo from dividing by zero.
    const uint64_t period = std::max<uint64_t>(2 * static_cast<uint64_t>(travel), 1);
    const int t = static_cast<int>(frameNumber * step % period);
    const int x = (t <= travel ? t : static_cast<int>(period) - t) & ~1;
    const int inset = (height - layout.infoEnd) / 5;
    Canvas canvas(frame.data, width, height);
    canvas.fill(x, layout.infoEnd + inset, x + boxWidth, height - inset, kWhite);
    return frame;
}

VideoFrame SimTestCard::snow(int width, int height, std::vector<uint8_t> storage) {
    VideoFrame frame = frameHeader(width, height);
    const size_t bytes = static_cast<size_t>(frame.stride) * height;
    frame.data = std::move(storage);
    frame.data.clear();
    frame.data.reserve(bytes);
    // Four pixels at a time: one xorshift step gives the luma of all four.
    for (size_t i = 0; i < bytes; i += 8) {
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 7;
        noise_ ^= noise_ << 17;
        std::array<uint8_t, 8> pixels{};
        for (size_t k = 0; k < 8; k += 2) {
            // Scales a random byte to studio range: 0 gives 16, and 255 gives 16 + 219 = 235.
            pixels[k] = static_cast<uint8_t>(16 + ((noise_ >> (k * 8) & 0xFF) * 220 >> 8));
            pixels[k + 1] = 128;
        }
        // The last group is cut short when the frame's size is not a multiple of 8, as with the 4
        // bytes of a 2 by 1 frame.
        frame.data.insert(frame.data.end(), pixels.begin(),
                          pixels.begin() + std::min<size_t>(8, bytes - i));
    }
    return frame;
}

VideoFrame SimTestCard::flash(int width, int height, std::vector<uint8_t> storage) {
    VideoFrame frame = frameHeader(width, height);
    frame.data = std::move(storage);
    frame.data.resize(static_cast<size_t>(frame.stride) * height);
    for (size_t i = 0; i < frame.data.size(); i += 2) {
        frame.data[i] = kWhite.y;
        frame.data[i + 1] = kWhite.u;  // u and v alike: no colour
    }
    return frame;
}

}  // namespace efir::sim
