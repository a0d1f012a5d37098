/*
 * Holds the kernels of FrameConverter to a plain floating-point colour model and to the portable
 * kernel. A Picture function gives the sample for a pixel; makeFrame packs it as YUY2 or I420,
 * convertPadded converts the frame and checks that line padding survives, and followsModel
 * compares a pixel with exactRgb for the sample that sampleAt says it received. The frame builders
 * and sampleAt must agree on which pixel supplies the chroma, or correct output would be judged
 * against the wrong sample. The parameterised tests run once per kernel, while the plain ones use
 * a default-constructed converter for refused frames and out-of-range settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controls/FrameConverter.h"

namespace efir {
namespace {

using Kernel = FrameConverter::Kernel;

struct Yuv {
    int y, u, v;
};

// Pixel (x, y) takes its chroma from sample (x / 2, y / 2) in I420 and from its pair in YUY2, so
// the sample function is asked for chroma at the first pixel of a pair (and line pair).
using Picture = std::function<Yuv(int x, int y)>;

// A pair of pixels takes four bytes: Y0, U, Y1, V. The stride rounds up to whole pairs, so width 3
// gives 8 bytes a line and the unused second luma stays zero. Pixel x = 3 writes its luma at byte
// 4 + 2 = 6.
VideoFrame yuy2Frame(int width, int height, const Picture& picture) {
    const int stride = (width + 1) / 2 * 4;
    VideoFrame f{PixelFormat::YUY2, width, height, stride,
                 std::vector<uint8_t>(static_cast<size_t>(stride) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pair = f.data.data() + y * stride + x / 2 * 4;
            pair[x % 2 * 2] = static_cast<uint8_t>(picture(x, y).y);
            if (x % 2 == 0) {
                pair[1] = static_cast<uint8_t>(picture(x, y).u);
                pair[3] = static_cast<uint8_t>(picture(x, y).v);
            }
        }
    return f;
}

// The Y plane is followed by U and then V, with chroma sizes rounded up so an odd last column or
// line still has a sample. A 3x3 frame has 9 luma bytes, U at offset 9 and V at 13, 17 bytes in
// all.
VideoFrame i420Frame(int width, int height, const Picture& picture) {
    const int stride = width, chromaStride = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    VideoFrame f{PixelFormat::I420, width, height, stride,
                 std::vector<uint8_t>(static_cast<size_t>(stride) * height +
                                      2 * static_cast<size_t>(chromaStride) * chromaHeight)};
    uint8_t* planeU = f.data.data() + stride * height;
    uint8_t* planeV = planeU + chromaStride * chromaHeight;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Yuv s = picture(x, y);
            f.data[y * stride + x] = static_cast<uint8_t>(s.y);
            if (x % 2 == 0 && y % 2 == 0) {
                planeU[y / 2 * chromaStride + x / 2] = static_cast<uint8_t>(s.u);
                planeV[y / 2 * chromaStride + x / 2] = static_cast<uint8_t>(s.v);
            }
        }
    return f;
}

VideoFrame makeFrame(PixelFormat format, int width, int height, const Picture& picture) {
    return format == PixelFormat::YUY2 ? yuy2Frame(width, height, picture)
                                       : i420Frame(width, height, picture);
}

// The sample a pixel really gets: its own luma, the chroma of its pair (and line pair).
Yuv sampleAt(PixelFormat format, const Picture& picture, int x, int y) {
    // Rounds down to the pixel the frame builders took the chroma from: for pixel (3, 5) that is
    // (2, 4) in I420 and (2, 5) in YUY2.
    const Yuv chroma = picture(x / 2 * 2, format == PixelFormat::I420 ? y / 2 * 2 : y);
    return {picture(x, y).y, chroma.u, chroma.v};
}

// The top byte is 0xDE, while a converted pixel has 0xFF there, so a written pixel cannot pass for
// an untouched one.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Converts into a buffer two pixels wider than the frame, so writes past a line show up.
std::vector<uint32_t> convertPadded(const FrameConverter& converter, const VideoFrame& f) {
    // Callers index the returned buffer with this same width + 2.
    const int stride = f.width + 2;
    std::vector<uint32_t> out(static_cast<size_t>(stride) * f.height, kUntouched);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(converter.convert(f, out.data(), stride));
    for (int y = 0; y < f.height; ++y)
        for (int x = f.width; x < stride; ++x)
            EXPECT_EQ(out[y * stride + x], kUntouched) << "padding written at " << x << "," << y;
    return out;
}

// Pixels are 0xAARRGGBB; these three take one channel out as an int, so differences can go
// negative.
int red(uint32_t p) {
    return (p >> 16) & 0xFF;
}
int green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
int blue(uint32_t p) {
    return p & 0xFF;
}

// The colour model written out plainly in doubles: BT.601 from the normalised components.
struct Rgb {
    // On a 0..255 scale but not clamped: strong settings give values well outside it, which
    // channelFits brings back in.
    double r, g, b;
};

// Contrast scales luma around black (16), and brightness adds to it with 750 as its zero point:
// 2000 adds 1250 * 219 / 10000, about 27.4 levels. Neither touches chroma, which saturation and
// hue alone change. At brightness 750 and contrast 10000, Y 235 with neutral chroma gives level
// 235, luma 1 and 255 in each channel.
Rgb exactRgb(Yuv s, const ColorValues& v) {
    constexpr double kr = 0.299, kb = 0.114, kg = 1 - kr - kb;
    const double level =
        16 + (s.y - 16) * (v.contrast / 10000.0) + (v.brightness - 750) * 219.0 / 10000;
    const double gain = v.colorEnable ? v.saturation / 10000.0 : 0.0;
    const double angle = v.hue * std::numbers::pi / 180;
    const double db = s.u - 128, dr = s.v - 128;
    // Turns the chroma vector by the hue angle; at 180 degrees both differences change sign, so a
    // colour becomes its complement.
    const double pb = gain * (db * std::cos(angle) - dr * std::sin(angle)) / 224;
    const double pr = gain * (db * std::sin(angle) + dr * std::cos(angle)) / 224;
    const double luma = (level - 16) / 219;
    const double r = luma + 2 * (1 - kr) * pr;
    const double b = luma + 2 * (1 - kb) * pb;
    // Green follows from the other two, since luma is the weighted sum of the three channels.
    const double g = (luma - kr * r - kb * b) / kg;
    return {255 * r, 255 * g, 255 * b};
}

// The power curve that gamma follows, rounded.
int gammaOf(int x, int setting) {
    // Setting 1 gives exponent 1 and leaves x unchanged. Setting 101 gives exponent 0.5, so 64
    // becomes 255 * sqrt(64 / 255), about 127.7, rounded to 128.
    return static_cast<int>(
        std::lround(255 * std::pow(x / 255.0, 1 / (1 + (setting - 1) / 100.0))));
}

// Gamma away from 1 is drawn in straight pieces above the darkest 16 levels, each within this
// many levels of the rounded curve.
constexpr int kGammaPieceError = 2;

// Within one code value of the exact result before gamma, so between the gamma of the code
// values on either side of it (give or take the pieces' error).
bool channelFits(int got, double exact, int gammaSetting) {
    // Clamps first, as a pixel saturates before gamma. At gamma 1 an exact 100.4 accepts 100 and
    // 101, and an exact -30 accepts 0 and 1. Gamma never decreases with x, so testing the two end
    // values is enough.
    const double clamped = std::clamp(exact, 0.0, 255.0);
    // The 1e-9 here and below keeps rounding noise in the doubles from shutting out a code value
    // that lies exactly on the limit.
    const int low = static_cast<int>(std::ceil(std::max(clamped - 1, 0.0) - 1e-9));
    const int high = static_cast<int>(std::floor(std::min(clamped + 1, 255.0) + 1e-9));
    const int slack = gammaSetting == 1 ? 0 : kGammaPieceError;
    return got >= gammaOf(low, gammaSetting) - slack && got <= gammaOf(high, gammaSetting) + slack;
}

std::string describe(Yuv s, const ColorValues& v) {
    std::ostringstream o;
    o << "Y " << s.y << " U " << s.u << " V " << s.v << " at brightness " << v.brightness
      << " contrast " << v.contrast << " hue " << v.hue << " saturation " << v.saturation
      << " gamma " << v.gamma << (v.colorEnable ? "" : " colour off");
    return o.str();
}

// Alpha must be 0xFF as well as the channels fitting. A failure prints the pixel in hex, and the
// exact channels in decimal as they were before clamping and gamma.
testing::AssertionResult followsModel(uint32_t got, Yuv s, const ColorValues& v) {
    const Rgb e = exactRgb(s, v);
    if (got >> 24 == 0xFF && channelFits(red(got), e.r, v.gamma) &&
        channelFits(green(got), e.g, v.gamma) && channelFits(blue(got), e.b, v.gamma))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << describe(s, v) << ": got " << std::hex << got << std::dec
                                       << " exact " << e.r << "," << e.g << "," << e.b;
}

// Every Y across a line, one chroma pair a line; more lines than chroma pairs leave the rest
// neutral grey.
Picture lumaRampOverChroma(const std::vector<std::pair<int, int>>& chroma) {
    return [chroma](int x, int y) {
        const auto [u, v] = chroma[std::min<size_t>(y / 2, chroma.size() - 1)];
        return Yuv{x % 256, u, v};
    };
}

// Seven values each way make 49 pairs, so the test frames are 98 lines high. 0 and 255 lie outside
// the nominal chroma range of 16 to 240 and push the sums further.
const std::vector<std::pair<int, int>> kChromaGrid = [] {
    std::vector<std::pair<int, int>> grid;
    for (int u : {0, 16, 70, 128, 181, 240, 255})
        for (int v : {0, 16, 70, 128, 181, 240, 255}) grid.emplace_back(u, v);
    return grid;
}();

// Passes values on unchecked, which lets a test hand the converter settings outside their ranges.
ColorValues settings(int brightness, int contrast, int hue, int saturation, int gamma,
                     bool colorEnable = true) {
    ColorValues v;
    v.brightness = brightness;
    v.contrast = contrast;
    v.hue = hue;
    v.saturation = saturation;
    v.gamma = gamma;
    v.colorEnable = colorEnable;
    return v;
}

// The result becomes part of the test name, where googletest accepts letters, digits and
// underscores but no spaces or hyphens.
std::string kernelName(const testing::TestParamInfo<Kernel>& info) {
    switch (info.param) {
        case Kernel::Avx512:
            return "Avx512";
        case Kernel::Avx2:
            return "Avx2";
        case Kernel::Portable:
            return "Portable";
        default:
            return "Fastest";
    }
}

// Each kernel forced in turn; one the processor lacks is skipped rather than quietly replaced.
class FrameConverterKernels : public testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on the named kernel being in use.
        if (!FrameConverter::kernelAvailable(GetParam())) GTEST_SKIP() << "not on this processor";
        ASSERT_EQ(FrameConverter(GetParam()).kernel(), GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(, FrameConverterKernels,
                         testing::Values(Kernel::Portable, Kernel::Avx2, Kernel::Avx512),
                         kernelName);

TEST_P(FrameConverterKernels, NeutralValuesGivePlainBt601) {
    // setColorValues is not called here, so this also checks that a new converter starts out
    // neutral.
    FrameConverter converter(GetParam());
    const Picture picture = lumaRampOverChroma(kChromaGrid);
    const ColorValues neutral;
    for (PixelFormat format : {PixelFormat::YUY2, PixelFormat::I420}) {
        // 256 pixels wide, so each line runs through every Y once.
        const VideoFrame f = makeFrame(format, 256, 2 * kChromaGrid.size(), picture);
        const std::vector<uint32_t> out = convertPadded(converter, f);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                ASSERT_TRUE(followsModel(out[y * (f.width + 2) + x],
                                         sampleAt(format, picture, x, y), neutral));
    }
}

// Each control on its own, then together, including the ends of every range, where sums run
// furthest outside 0..255.
TEST_P(FrameConverterKernels, EverySettingFollowsTheModel) {
    const ColorValues cases[] = {
        settings(3000, 10000, 0, 10000, 1),     settings(0, 10000, 0, 10000, 1),
        settings(750, 0, 0, 10000, 1),          settings(750, 15000, 0, 10000, 1),
        settings(750, 10000, 30, 10000, 1),     settings(750, 10000, -120, 10000, 1),
        settings(750, 10000, 180, 10000, 1),    settings(750, 10000, 0, 0, 1),
        settings(750, 10000, 0, 17000, 1),      settings(750, 10000, 0, 10000, 1, false),
        settings(750, 10000, 0, 10000, 120),    settings(1200, 13000, 25, 14000, 80),
        settings(10000, 20000, 45, 20000, 500), settings(0, 20000, -135, 20000, 1),
        settings(10000, 20000, 0, 20000, 1),    settings(0, 0, 180, 0, 500),
        settings(10000, 0, -180, 20000, 1),     settings(0, 20000, 90, 20000, 250),
    };
    FrameConverter converter(GetParam());
    const Picture picture = lumaRampOverChroma(kChromaGrid);
    for (const ColorValues& values : cases) {
        // One converter goes through the whole list, so a setting left over from the case before
        // would show up as a mismatch.
        converter.setColorValues(values);
        for (PixelFormat format : {PixelFormat::YUY2, PixelFormat::I420}) {
            const VideoFrame f = makeFrame(format, 256, 2 * kChromaGrid.size(), picture);
            const std::vector<uint32_t> out = convertPadded(converter, f);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x)
                    ASSERT_TRUE(followsModel(out[y * (f.width + 2) + x],
                                             sampleAt(format, picture, x, y), values));
        }
    }
}

// Every gamma setting over every code value: brightness 1375 and contrast 8588 make a grey's red,
// green and blue equal its Y before gamma, so a ramp of Y shows the whole curve.
TEST_P(FrameConverterKernels, GammaCurveAtEverySetting) {
    // Neutral chroma keeps the three channels equal, so one line of 256 pixels holds the whole
    // curve.
    const VideoFrame ramp = yuy2Frame(256, 1, [](int x, int) { return Yuv{x, 128, 128}; });
    FrameConverter converter(GetParam()), portable(Kernel::Portable);
    for (int setting = 1; setting <= 500; ++setting) {
        SCOPED_TRACE(testing::Message() << "gamma " << setting);
        // For Y 128 the level is 16 + 112 * 0.8588 + 625 * 0.0219, about 125.9, which on the
        // 0..255 scale is about 127.9 and rounds to 128.
        converter.setColorValues(settings(1375, 8588, 0, 10000, setting));
        portable.setColorValues(settings(1375, 8588, 0, 10000, setting));
        const std::vector<uint32_t> out = convertPadded(converter, ramp);
        ASSERT_EQ(out, convertPadded(portable, ramp));
        for (int x = 0; x < 256; ++x) {
            const uint32_t p = out[x];
            ASSERT_TRUE(red(p) == green(p) && green(p) == blue(p) && p >> 24 == 0xFF) << x;
            const int want = gammaOf(x, setting);
            // The straight pieces meet at 15, 31, 47 and so on up to 255, where the value must be
            // exact. In between, as at x = 40, it may be off by kGammaPieceError.
            if (setting == 1 || x < 16 || x % 16 == 15) {
                ASSERT_EQ(red(p), want) << x;  // the curve's own values
            } else {
                ASSERT_LE(std::abs(red(p) - want), kGammaPieceError) << x;
            }
            if (x > 0) {
                // A brighter input must not come out darker, not even where two pieces join.
                ASSERT_GE(red(p), red(out[x - 1])) << x;
            }
        }
    }
}

TEST_P(FrameConverterKernels, ControlsMoveKnownPixelsTheRightWay) {
    // Grey 126 comes out near 128, white 235 at 255 and black 16 at 0. The last sample is close to
    // pure red, about (254, 0, 0).
    const Yuv grey{126, 128, 128}, white{235, 128, 128}, black{16, 128, 128};
    const Yuv redish{81, 90, 240};
    // The predicate gets the same pixel converted at neutral and at adjusted settings. Contrast 0
    // leaves chroma alone, which is why the case that turns a colour black sets saturation to 0
    // too.
    struct Case {
        const char* what;
        ColorValues values;
        Yuv pixel;
        std::function<bool(uint32_t neutral, uint32_t adjusted)> holds;
    } cases[] = {
        {"brightness up lifts grey", settings(2000, 10000, 0, 10000, 1), grey,
         [](uint32_t n, uint32_t a) {
             // 1250 above the neutral 750 adds 1250 * 255 / 10000, about 32 levels, comfortably
             // over the 20 asked for.
             return red(a) > red(n) + 20 && green(a) > green(n) + 20 && blue(a) > blue(n) + 20;
         }},
        {"brightness down darkens grey", settings(0, 10000, 0, 10000, 1), grey,
         [](uint32_t n, uint32_t a) { return red(a) < red(n) && blue(a) < blue(n); }},
        {"contrast 0 turns white black", settings(750, 0, 0, 10000, 1), white,
         [](uint32_t, uint32_t a) { return a == 0xFF000000u; }},
        {"contrast 0 turns a colour's luma black", settings(750, 0, 0, 0, 1), redish,
         [](uint32_t, uint32_t a) { return a == 0xFF000000u; }},
        {"saturation 0 makes a colour grey", settings(750, 10000, 0, 0, 1), redish,
         [](uint32_t n, uint32_t a) {
             // With its chroma gone the pixel keeps just its luma, a grey near 76, far below the
             // neutral red of about 254.
             return red(a) == green(a) && green(a) == blue(a) && red(a) < red(n);
         }},
        {"colour off makes a colour grey", settings(750, 10000, 0, 10000, 1, false), redish,
         [](uint32_t, uint32_t a) { return red(a) == green(a) && green(a) == blue(a); }},
        {"hue 180 turns red towards cyan", settings(750, 10000, 180, 10000, 1), redish,
         [](uint32_t n, uint32_t a) {
             // The first half makes sure the neutral pixel was red; turned round, red clamps to 0
             // while green and blue come out near 152.
             return red(n) > green(n) && red(n) > blue(n) && red(a) < green(a) && red(a) < blue(a);
         }},
        {"gamma lifts mid-grey", settings(750, 10000, 0, 10000, 200), grey,
         [](uint32_t n, uint32_t a) { return red(a) > red(n) + 50 && blue(a) > blue(n) + 50; }},
        {"gamma keeps black", settings(750, 10000, 0, 10000, 500), black,
         [](uint32_t, uint32_t a) { return a == 0xFF000000u; }},
        {"gamma keeps white", settings(750, 10000, 0, 10000, 500), white,
         [](uint32_t, uint32_t a) { return a == 0xFFFFFFFFu; }},
        {"full contrast and brightness saturate grey to white", settings(10000, 20000, 0, 10000, 1),
         grey, [](uint32_t, uint32_t a) { return a == 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        const VideoFrame f = yuy2Frame(2, 1, [&c](int, int) { return c.pixel; });
        FrameConverter converter(GetParam());
        uint32_t neutral[2] = {}, adjusted[2] = {};
        // The neutral conversion has to come before setColorValues, since both use the same
        // converter.
        ASSERT_TRUE(converter.convert(f, neutral, 2));
        converter.setColorValues(c.values);
        ASSERT_TRUE(converter.convert(f, adjusted, 2));
        EXPECT_TRUE(c.holds(neutral[0], adjusted[0]))
            << c.what << ": neutral " << std::hex << neutral[0] << " adjusted " << adjusted[0];
    }
}

// Odd sizes put the last column and line on a chroma sample of their own; exact-size buffers
// leave nothing to read past.
TEST_P(FrameConverterKernels, OddAndSmallSizesReadOnlyTheirOwnSamples) {
    // Widths 33 and 65 are one past a multiple of 32 or 64, so a kernel working in blocks of that
    // size is left with a single pixel at the end.
    struct Case {
        PixelFormat format;
        int width, height;
    } cases[] = {{PixelFormat::I420, 1, 1}, {PixelFormat::I420, 3, 3},  {PixelFormat::I420, 5, 2},
                 {PixelFormat::I420, 2, 5}, {PixelFormat::I420, 33, 3}, {PixelFormat::I420, 65, 7},
                 {PixelFormat::YUY2, 1, 1}, {PixelFormat::YUY2, 3, 2},  {PixelFormat::YUY2, 33, 3},
                 {PixelFormat::YUY2, 64, 2}};
    // Chroma changes from one pair and line pair to the next, so a wrong sample shows.
    const Picture picture = [](int x, int y) {
        // Wraps into 0..255 for negative sums too, as % keeps the sign: at x = 64, y = 6 the V sum
        // is -462, the remainder -206, and the result 50.
        const auto byte = [](int v) { return (v % 256 + 256) % 256; };
        return Yuv{byte(40 + 7 * x + 11 * y), byte(60 + 23 * (x / 2) + 5 * y),
                   byte(200 - 19 * (x / 2) - 9 * y)};
    };
    FrameConverter converter(GetParam());
    const ColorValues neutral;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.format == PixelFormat::YUY2 ? "YUY2 " : "I420 ")
                                        << c.width << "x" << c.height);
        const VideoFrame f = makeFrame(c.format, c.width, c.height, picture);
        const std::vector<uint32_t> out = convertPadded(converter, f);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_TRUE(followsModel(out[y * (c.width + 2) + x],
                                         sampleAt(c.format, picture, x, y), neutral));
    }
}

TEST(FrameConverter, FramesThatDoNotHoldAWholePictureAreRefused) {
    const Picture grey = [](int, int) { return Yuv{128, 128, 128}; };
    struct Case {
        const char* what;
        std::function<void(VideoFrame&)> spoil;
        PixelFormat format;
        int outStride;
    } cases[] = {
        {"YUY2 one byte short", [](VideoFrame& f) { f.data.pop_back(); }, PixelFormat::YUY2, 6},
        {"I420 one byte short", [](VideoFrame& f) { f.data.pop_back(); }, PixelFormat::I420, 6},
        {"YUY2 stride below a line", [](VideoFrame& f) { f.stride = 10; }, PixelFormat::YUY2, 6},
        {"I420 stride below a line", [](VideoFrame& f) { f.stride = 5; }, PixelFormat::I420, 6},
        {"zero width", [](VideoFrame& f) { f.width = 0; }, PixelFormat::YUY2, 6},
        {"negative height", [](VideoFrame& f) { f.height = -4; }, PixelFormat::I420, 6},
        {"output lines narrower than the frame", [](VideoFrame&) {}, PixelFormat::YUY2, 5},
    };
    FrameConverter converter;
    for (const Case& c : cases) {
        VideoFrame f = makeFrame(c.format, 6, 4, grey);
        c.spoil(f);
        std::vector<uint32_t> out(6 * 4, kUntouched);
        EXPECT_FALSE(converter.convert(f, out.data(), c.outStride)) << c.what;
        // A refusal must come before the first pixel is written; lines converted ahead of the
        // check would show here.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t p) { return p == kUntouched; }))
            << c.what;
    }
}

// Every kernel must give the very pixels the portable one gives, tails included; every fifth
// round keeps gamma at 1, which a kernel may take a shorter way through.
TEST_P(FrameConverterKernels, AgreesWithPortableOnRandomFramesAndSettings) {
    // The fixed seed repeats the same rounds in a given build. Another standard library or
    // compiler may draw different ones, as the distribution's method and the order of the calls
    // inside an argument list are not fixed.
    std::mt19937 random(2024);
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // In the Portable instance this compares the kernel with itself; the test tells something in
    // the vector instances.
    FrameConverter vector(GetParam()), portable(Kernel::Portable);
    for (int round = 0; round < 60; ++round) {
        // Colour is off in rounds 3, 13, 23 and so on. Those are odd and hence I420;
        // EverySettingFollowsTheModel covers colour off in both formats.
        const ColorValues values =
            settings(between(0, 10000), between(0, 20000), between(-180, 180), between(0, 20000),
                     round % 5 == 0 ? 1 : between(1, 500), round % 10 != 3);
        vector.setColorValues(values);
        portable.setColorValues(values);
        const PixelFormat format = round % 2 ? PixelFormat::I420 : PixelFormat::YUY2;
        const int width = between(1, 150), height = between(1, 5);
        // Drawn up front because the frame builders ask for the same pixel more than once and must
        // get the same sample each time. Each pixel has four bytes and uses three.
        std::vector<uint8_t> noise(4 * width * height + 8);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(between(0, 255));
        const VideoFrame f = makeFrame(format, width, height, [&](int x, int y) {
            const uint8_t* n = noise.data() + 4 * (y * width + x);
            return Yuv{n[0], n[1], n[2]};
        });
        const std::vector<uint32_t> a = convertPadded(vector, f), b = convertPadded(portable, f);
        ASSERT_EQ(a, b) << width << "x" << height << " " << describe({0, 0, 0}, values);
    }
}

TEST(FrameConverter, ValuesOutsideTheirRangesAreHeldAtTheEnds) {
    FrameConverter converter;
    // Each value lies outside its range. Hue 400 is held at 180, not wrapped round to 40.
    converter.setColorValues(settings(-5, 30000, 400, -1, 9999));
    EXPECT_EQ(converter.colorValues(), settings(0, 20000, 180, 0, 500));
}

}  // namespace
}  // namespace efir
