/*
 * Checks the simulated test card from its pixels alone: the tests ask a SimTestCard for station or
 * snow frames and read the colours back through at(), which unpacks one YUY2 pixel. The layout is
 * probed by fractions of the height: colour bars down to at least the half, the station's colour
 * at 5/8, text from 2/3 to 11/12 and the sweeping box below that. boxSpan() and textBox() find the
 * box and the text by a luma of exactly 235, so a change of that white breaks them. The last two
 * tests cover the font's glyphs and text widths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/sim/SimFont.h"
#include "platform/sim/SimTestCard.h"

namespace efir::sim {
namespace {

// The defaulted comparison covers all three components, so gtest can compare whole pixels; PrintTo
// below is found by argument-dependent lookup and makes a failure show the values.
struct Yuv {
    int y, u, v;
    bool operator==(const Yuv&) const = default;
};

void PrintTo(const Yuv& c, std::ostream* os) {
    *os << "{" << c.y << "," << c.u << "," << c.v << "}";
}

Yuv at(const VideoFrame& f, int x, int y) {
    const uint8_t* row = f.data.data() + static_cast<size_t>(y) * f.stride;
    // YUY2 packs two pixels into four bytes, Y0 U Y1 V, so both pixels of a pair take their chroma
    // from the even x. For x = 5 that is Y at byte 10, U at 9 and V at 11. Nothing checks the
    // bounds: x and y must lie inside the frame.
    return {row[x * 2], row[(x & ~1) * 2 + 1], row[(x & ~1) * 2 + 3]};
}

// 75% colour bars, BT.601 studio range, left to right.
const Yuv kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                     {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};

struct Size {
    int width, height;
};
const Size kSizes[] = {{704, 576}, {640, 480}, {320, 200}, {80, 60}};

TEST(SimTestCard, FrameShapeForEverySize) {
    SimTestCard card;
    // The small sizes strain the layout arithmetic: 2x1 is a single pixel pair of four bytes, and
    // 6x3 has fewer columns than there are bars.
    for (Size s : {Size{704, 576}, Size{80, 60}, Size{2, 1}, Size{1920, 1152}, Size{6, 3}}) {
        for (const VideoFrame& f :
             {card.station(s.width, s.height, 21, "TNT", 5, 3), card.snow(s.width, s.height)}) {
            EXPECT_EQ(f.format, PixelFormat::YUY2);
            EXPECT_EQ(f.width, s.width);
            EXPECT_EQ(f.height, s.height);
            EXPECT_EQ(f.stride, s.width * 2);
            EXPECT_EQ(f.data.size(), size_t(s.width) * s.height * 2) << s.width << "x" << s.height;
        }
    }
}

TEST(SimTestCard, ColourBarsHaveTheStandardValuesAtEverySize) {
    SimTestCard card;
    for (Size s : kSizes) {
        const VideoFrame f = card.station(s.width, s.height, 6, "NTV", 2, 0);
        for (int bar = 0; bar < 7; ++bar) {
            // The middle keeps clear of bar edges, where rounded widths or chroma shared by a
            // pixel pair could mix two bars. At width 704, bar 0 is read at 50 and bar 6 at 653.
            const int x = (2 * bar + 1) * s.width / 14;  // middle of the bar
            for (int y : {0, s.height / 4, s.height / 2})
                EXPECT_EQ(at(f, x, y), kBars[bar])
                    << s.width << "x" << s.height << " bar " << bar << " at " << x << "," << y;
        }
    }
}

// Columns of the bottom band's middle row that are white: where the sweeping box is.
std::pair<int, int> boxSpan(const VideoFrame& f) {
    // At height 576 the band starts at row 528 and this is row 552. Without a white pixel in the
    // row the result is {-1, -1}.
    const int y = (f.height * 11 / 12 + f.height) / 2;
    int first = -1, last = -1;
    for (int x = 0; x < f.width; ++x)
        if (at(f, x, y).y == 235) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST(SimTestCard, BoxSweepsWithinTheFrame) {
    SimTestCard card;
    for (Size s : kSizes) {
        const auto [first0, last0] = boxSpan(card.station(s.width, s.height, 21, "TNT", 5, 0));
        const auto [first1, last1] = boxSpan(card.station(s.width, s.height, 21, "TNT", 5, 1));
        ASSERT_GE(first0, 0) << s.width << "x" << s.height;
        // Even at a width of 80, one frame must move the box by at least a whole pixel.
        EXPECT_GT(first1, first0) << s.width << "x" << s.height;
        const int boxWidth = last0 - first0;
        // Far along, the box turns back and stays whole inside the frame.
        for (uint64_t n : {37ull, 64ull, 1000ull, 123456789ull}) {
            const auto [first, last] = boxSpan(card.station(s.width, s.height, 21, "TNT", 5, n));
            EXPECT_GE(first, 0) << n;
            EXPECT_LT(last, s.width) << n;
            // boxSpan looks only at columns inside the frame, so a box cut by an edge would show
            // up here as a narrower span.
            EXPECT_EQ(last - first, boxWidth) << s.width << "x" << s.height << " frame " << n;
        }
    }
}

TEST(SimTestCard, MovingBoxIsTheOnlyChangeBetweenFrames) {
    SimTestCard card;
    const VideoFrame a = card.station(704, 576, 21, "TNT", 5, 10);
    const VideoFrame b = card.station(704, 576, 21, "TNT", 5, 11);
    // Byte offset of row 528, which is 528 * 1408 = 743,424. The bytes before it must all match,
    // and at least one after it must not.
    const size_t bandStart = size_t(576 * 11 / 12) * a.stride;
    EXPECT_TRUE(std::equal(a.data.begin(), a.data.begin() + bandStart, b.data.begin()));
    EXPECT_FALSE(std::equal(a.data.begin() + bandStart, a.data.end(), b.data.begin() + bandStart));
}

TEST(SimTestCard, EachStationHasItsOwnColour) {
    SimTestCard card;
    // Equal colours collapse into one entry, so a size of 13 proves that no two of the stations
    // share one.
    std::set<std::tuple<int, int, int>> colours;
    const int y = 576 * 5 / 8;  // inside the station's colour band
    for (size_t station = 0; station < 13; ++station) {
        const Yuv c = at(card.station(704, 576, 21, "TNT", station, 0), 100, y);
        colours.insert({c.y, c.u, c.v});
    }
    EXPECT_EQ(colours.size(), 13u);
}

// The box around the white (text) pixels of the band between the station colour and the
// sweeping box.
struct TextBox {
    // The edges start inside out, so the first white pixel sets all four; right and bottom stay -1
    // when there is none.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
TextBox textBox(const VideoFrame& f) {
    TextBox box;
    for (int y = f.height * 2 / 3; y < f.height * 11 / 12; ++y)
        for (int x = 0; x < f.width; ++x)
            if (at(f, x, y).y == 235) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(SimTestCard, ChannelAndNameFitTheFrameFromSmallestToLargest) {
    SimTestCard card;
    for (Size s : kSizes) {
        const TextBox box = textBox(card.station(s.width, s.height, 51, "NOVOSTI", 11, 0));
        // An empty box still holds its starting values, and the size checks below would be
        // meaningless on them.
        ASSERT_GE(box.right, 0) << s.width << "x" << s.height;
        EXPECT_GT(box.left, 0);
        // Text running past the frame would leave white in the last column, so that column has to
        // stay free.
        EXPECT_LT(box.right, s.width - 1) << "cut at the edge " << s.width << "x" << s.height;
        // At least one glyph row per font row; larger frames get larger text.
        EXPECT_GE(box.bottom - box.top + 1, kGlyphHeight);
        EXPECT_GE(box.bottom - box.top + 1, s.height / 8) << s.width << "x" << s.height;
    }
}

TEST(SimTestCard, ChannelNumberIsDrawn) {
    SimTestCard card;
    // Same station and name; only the number differs, and only inside the text band.
    const VideoFrame a = card.station(320, 200, 21, "TNT", 5, 0);
    // Both frames are number 0, which puts the sweeping box in the same place and keeps it out of
    // the difference. At height 200 the text band is rows 133 to 182.
    const VideoFrame b = card.station(320, 200, 27, "TNT", 5, 0);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (!(at(a, x, y) == at(b, x, y))) {
                ++differing;
                EXPECT_GE(y, 200 * 2 / 3);
                EXPECT_LT(y, 200 * 11 / 12);
            }
    EXPECT_GT(differing, 0);
}

TEST(SimTestCard, SnowIsRandomLumaWithNeutralChroma) {
    SimTestCard card;
    const VideoFrame a = card.snow(704, 576);
    // The second frame comes from the same card, so snow() must carry on its random sequence
    // between calls.
    const VideoFrame b = card.snow(704, 576);
    EXPECT_NE(a.data, b.data);
    std::set<int> lumas;
    // Every seventh row still gives 83 * 704 = 58,432 samples, plenty to meet more than 200 of the
    // 220 values from 16 to 235.
    for (int y = 0; y < 576; y += 7)
        for (int x = 0; x < 704; ++x) {
            const Yuv c = at(a, x, y);
            ASSERT_EQ(c.u, 128) << x << "," << y;
            ASSERT_EQ(c.v, 128) << x << "," << y;
            ASSERT_GE(c.y, 16);
            ASSERT_LE(c.y, 235);
            lumas.insert(c.y);
        }
    EXPECT_GT(lumas.size(), 200u);
}

TEST(SimFont, EveryGlyphIsDrawnAndDistinct) {
    const std::string drawn = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+.:/";
    std::set<Glyph> seen;
    for (char c : drawn) {
        const Glyph& g = glyphFor(c);
        EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t row) { return row != 0; })) << c;
        // A row may use only its low five bits.
        EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](uint8_t row) { return row < 0x20; })) << c;
        EXPECT_TRUE(seen.insert(g).second) << "same as another glyph: " << c;
    }
    EXPECT_EQ(glyphFor('q'), glyphFor('Q'));
    EXPECT_EQ(glyphFor(' '), Glyph{});
    // A character without a drawing gives the same blank glyph as the space.
    EXPECT_EQ(glyphFor('#'), Glyph{});
}

TEST(SimFont, TextWidthCountsLettersNotBytes) {
    EXPECT_EQ(textWidth("", 3), 0);
    EXPECT_EQ(textWidth("7", 1), kGlyphWidth);
    // The last letter counts with its bare width and the ones before it with the full advance; the
    // scale multiplies the whole sum.
    EXPECT_EQ(textWidth("NTV", 2), (2 * kGlyphAdvance + kGlyphWidth) * 2);
    EXPECT_EQ(textWidth("ПЕРВЫЙ", 1), textWidth("PERVYJ", 1));  // 12 bytes, 6 letters
}

}  // namespace
}  // namespace efir::sim
