#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "controls/Deinterlacer.h"
#include "controls/FrameRenderer.h"

namespace efir {
namespace {

using ConverterKernel = FrameConverter::Kernel;
using ScalerKernel = FrameScaler::Kernel;
using StoreChoice = FrameRenderer::StoreChoice;

// Random bytes all over, with spare bytes at the end of each line, woven from two fields.
VideoFrame noiseFrame(PixelFormat format, int width, int height, uint32_t seed) {
    VideoFrame f;
    f.format = format;
    f.width = width;
    f.height = height;
    f.interlaced = true;
    size_t bytes = 0;
    if (format == PixelFormat::YUY2) {
        f.stride = (width + 1) / 2 * 4 + 12;
        bytes = static_cast<size_t>(f.stride) * height;
    } else {
        f.stride = width + 6;
        bytes = static_cast<size_t>(f.stride) * height +
                2 * static_cast<size_t>((f.stride + 1) / 2) * ((height + 1) / 2);
    }
    std::mt19937 random(seed);
    f.data.resize(bytes);
    for (uint8_t& b : f.data) b = static_cast<uint8_t>(random());
    return f;
}

constexpr uint32_t kUntouched = 0x12345678;
constexpr size_t kGuard = 64;  // pixels before and after the picture's lines

// A destination `misalign` pixels past a 32-byte boundary, with guards around it and stride
// padding, so a write anywhere but the picture shows.
struct Output {
    int width, height, stride, misalign;
    std::vector<uint32_t> buffer;
    size_t start = 0;

    Output(int w, int h, int s, int m)
        : width(w),
          height(h),
          stride(s),
          misalign(m),
          buffer(static_cast<size_t>(s) * h + 2 * kGuard + 8, kUntouched) {
        const auto address = reinterpret_cast<uintptr_t>(buffer.data() + kGuard);
        start = kGuard + (32 - address % 32) % 32 / 4 + static_cast<size_t>(m);
    }
    uint32_t* pixels() { return buffer.data() + start; }
    uint32_t at(int x, int y) const { return buffer[start + static_cast<size_t>(y) * stride + x]; }
    // The picture's pixels alone; every other pixel must be untouched.
    std::vector<uint32_t> picture() const {
        std::vector<uint32_t> p;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.push_back(at(x, y));
        return p;
    }
    bool onlyPictureWritten() const {
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= start && i < start + static_cast<size_t>(stride) * height &&
                                static_cast<int>((i - start) % stride) < width;
            if (!inside && buffer[i] != kUntouched) return false;
        }
        return true;
    }
};

// Today's three passes: deinterlace, convert the whole picture, scale it.
std::vector<uint32_t> threePasses(const VideoFrame& frame, Deinterlace mode,
                                  const ColorValues& values, int width, int height,
                                  std::vector<uint32_t>& converted) {
    VideoFrame deinterlaced;
    const VideoFrame& shown = deinterlace(frame, mode, deinterlaced) ? deinterlaced : frame;
    FrameConverter converter(ConverterKernel::Portable);
    converter.setColorValues(values);
    converted.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    EXPECT_TRUE(converter.convert(shown, converted.data(), frame.width));
    if (width == frame.width && height == frame.height) return converted;
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * height);
    FrameScaler(ScalerKernel::Portable)
        .scale(converted.data(), frame.width, frame.height, frame.width, scaled.data(), width,
               height, width);
    return scaled;
}

int channel(uint32_t pixel, int ch) {
    return (pixel >> (8 * ch)) & 0xFF;
}

// The largest distance of any channel from plain bilinear interpolation of the converted
// picture, in double precision with samples at pixel centres, rounded to a code value.
double worstAgainstBilinear(const std::vector<uint32_t>& converted, int srcWidth, int srcHeight,
                            const std::vector<uint32_t>& out, int width, int height) {
    const auto sample = [](int at, int srcSize, int dstSize, int& first, double& weight) {
        const double position =
            std::clamp((at + 0.5) * srcSize / dstSize - 0.5, 0.0, srcSize - 1.0);
        first = std::min(static_cast<int>(position), srcSize - 1);
        weight = position - first;
    };
    const auto src = [&](int x, int y, int ch) {
        return channel(converted[static_cast<size_t>(y) * srcWidth + x], ch);
    };
    double worst = 0;
    for (int y = 0; y < height; ++y) {
        int y0;
        double wy;
        sample(y, srcHeight, height, y0, wy);
        const int y1 = std::min(y0 + 1, srcHeight - 1);
        for (int x = 0; x < width; ++x) {
            int x0;
            double wx;
            sample(x, srcWidth, width, x0, wx);
            const int x1 = std::min(x0 + 1, srcWidth - 1);
            for (int ch = 0; ch < 4; ++ch) {
                const double top = (1 - wx) * src(x0, y0, ch) + wx * src(x1, y0, ch);
                const double bottom = (1 - wx) * src(x0, y1, ch) + wx * src(x1, y1, ch);
                const double exact = (1 - wy) * top + wy * bottom;
                const int got = channel(out[static_cast<size_t>(y) * width + x], ch);
                worst = std::max(worst, std::abs(got - std::round(exact)));
            }
        }
    }
    return worst;
}

struct Path {
    ConverterKernel converter;
    ScalerKernel scaler;
    StoreChoice stores;
};

// Every kernel this processor has, each with streamed and cached stores.
std::vector<Path> everyPath() {
    std::vector<Path> paths;
    for (ConverterKernel c :
         {ConverterKernel::Avx512, ConverterKernel::Avx2, ConverterKernel::Portable}) {
        if (!FrameConverter::kernelAvailable(c)) continue;
        for (ScalerKernel s : {ScalerKernel::Avx512, ScalerKernel::Avx2, ScalerKernel::Portable}) {
            if (!FrameScaler::kernelAvailable(s)) continue;
            for (StoreChoice st :
                 {StoreChoice::BySize, StoreChoice::Streaming, StoreChoice::Cached})
                paths.push_back({c, s, st});
        }
    }
    return paths;
}

std::string describe(const Path& p) {
    const char* converters[] = {"fastest", "avx512", "avx2", "portable"};
    const char* scalers[] = {"fastest", "avx512", "avx2", "portable"};
    const char* stores[] = {"by size", "streaming", "cached"};
    return std::string("converter ") + converters[static_cast<int>(p.converter)] + ", scaler " +
           scalers[static_cast<int>(p.scaler)] + ", " + stores[static_cast<int>(p.stores)];
}

struct Mode {
    const char* name;
    PixelFormat format;
    Deinterlace deinterlace;
    bool interlaced;
};

const Mode kModes[] = {
    {"YUY2 woven, none", PixelFormat::YUY2, Deinterlace::None, true},
    {"YUY2 woven, line doubling", PixelFormat::YUY2, Deinterlace::LineDoubling, true},
    {"YUY2 woven, field blend", PixelFormat::YUY2, Deinterlace::FieldBlend, true},
    {"YUY2 progressive, field blend", PixelFormat::YUY2, Deinterlace::FieldBlend, false},
    {"I420, field blend", PixelFormat::I420, Deinterlace::FieldBlend, true},
};

struct Case {
    int srcWidth, srcHeight, width, height, stride, misalign;
};

// The same size (converted straight into the window), full screen, the normal window (shrinking,
// each blended row reused for another source row), a line or a column alone, widths off the
// 8-pixel step with the last source line landing on the last output line, rows padded past
// their width, and lines that start off a 32-byte boundary (each row at another offset).
const Case kCases[] = {
    {704, 576, 704, 576, 712, 0}, {704, 576, 1920, 1080, 1920, 0},
    {704, 576, 235, 187, 235, 3}, {91, 37, 3, 1, 3, 0},
    {91, 37, 1, 3, 1, 0},         {91, 37, 203, 75, 203, 1},
    {91, 37, 91, 37, 95, 5},      {91, 37, 64, 19, 72, 0},
    {91, 37, 133, 70, 141, 2},    {704, 576, 1001, 601, 1013, 7},
};

ColorValues controlsMoved() {
    ColorValues values;
    values.brightness = 1200;
    values.contrast = 13000;
    values.hue = 25;
    values.saturation = 14000;
    values.gamma = 80;
    return values;
}

// Each path gives the same pixels as today's three passes, which are within two code values of
// exact bilinear interpolation of the converted picture, and writes nothing but the picture.
TEST(FrameRenderer, EveryPathGivesTheThreePassPicture) {
    const std::vector<Path> paths = everyPath();
    uint32_t seed = 1;
    for (const Case& c : kCases)
        for (const Mode& m : kModes) {
            const std::string what = std::to_string(c.srcWidth) + "x" +
                                     std::to_string(c.srcHeight) + " to " +
                                     std::to_string(c.width) + "x" + std::to_string(c.height) +
                                     " stride " + std::to_string(c.stride) + " misaligned by " +
                                     std::to_string(c.misalign) + ", " + m.name;
            SCOPED_TRACE(what);
            VideoFrame frame = noiseFrame(m.format, c.srcWidth, c.srcHeight, seed++);
            frame.interlaced = m.interlaced;
            const ColorValues values = seed % 2 ? ColorValues{} : controlsMoved();
            std::vector<uint32_t> converted;
            const std::vector<uint32_t> expected =
                threePasses(frame, m.deinterlace, values, c.width, c.height, converted);
            if (c.width != c.srcWidth || c.height != c.srcHeight) {
                EXPECT_LE(worstAgainstBilinear(converted, c.srcWidth, c.srcHeight, expected,
                                               c.width, c.height),
                          2.0);
            }
            for (const Path& p : paths) {
                SCOPED_TRACE(describe(p));
                FrameRenderer renderer(p.converter, p.scaler, p.stores);
                renderer.setColorValues(values);
                renderer.setDeinterlace(m.deinterlace);
                Output out(c.width, c.height, c.stride, c.misalign);
                ASSERT_TRUE(renderer.render(frame, out.pixels(), c.width, c.height, c.stride));
                ASSERT_EQ(out.picture(), expected);
                ASSERT_TRUE(out.onlyPictureWritten());
            }
        }
}

// One renderer through changing frames, sizes and modes gives what a fresh one gives: nothing
// of one picture's rows is taken into the next.
TEST(FrameRenderer, SuccessivePicturesStartAfresh) {
    const VideoFrame a = noiseFrame(PixelFormat::YUY2, 120, 90, 11);
    const VideoFrame b = noiseFrame(PixelFormat::YUY2, 120, 90, 12);
    const VideoFrame c = noiseFrame(PixelFormat::I420, 60, 45, 13);
    // Two lines: the next picture asks first for the very rows the last one kept.
    const VideoFrame d = noiseFrame(PixelFormat::YUY2, 40, 2, 14);
    const VideoFrame e = noiseFrame(PixelFormat::YUY2, 40, 2, 15);
    struct Step {
        const VideoFrame* frame;
        Deinterlace mode;
        int width, height;
    };
    const Step steps[] = {
        {&a, Deinterlace::None, 50, 40},         {&b, Deinterlace::None, 50, 40},
        {&b, Deinterlace::FieldBlend, 50, 40},   {&a, Deinterlace::None, 300, 200},
        {&c, Deinterlace::None, 300, 200},       {&a, Deinterlace::None, 120, 90},
        {&b, Deinterlace::LineDoubling, 50, 40}, {&d, Deinterlace::None, 30, 5},
        {&e, Deinterlace::None, 30, 5}};
    FrameRenderer reused;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        reused.setDeinterlace(s.mode);
        FrameRenderer fresh;
        fresh.setDeinterlace(s.mode);
        Output got(s.width, s.height, s.width, 0), want(s.width, s.height, s.width, 0);
        ASSERT_TRUE(reused.render(*s.frame, got.pixels(), s.width, s.height, s.width));
        ASSERT_TRUE(fresh.render(*s.frame, want.pixels(), s.width, s.height, s.width));
        EXPECT_EQ(got.picture(), want.picture());
    }
}

// What is not a whole picture, or has nowhere to go, is refused with nothing written.
TEST(FrameRenderer, RefusesWhatItCannotDraw) {
    const VideoFrame whole = noiseFrame(PixelFormat::YUY2, 64, 48, 21);
    VideoFrame truncated = whole;
    truncated.data.pop_back();
    VideoFrame narrowStride = whole;
    narrowStride.stride = 64 * 2 - 4;
    VideoFrame empty = whole;
    empty.width = 0;
    struct Attempt {
        const char* name;
        const VideoFrame* frame;
        int width, height, stride;
        bool nullOut;
    };
    const Attempt attempts[] = {
        {"a truncated frame", &truncated, 100, 80, 100, false},
        {"a frame whose lines overlap", &narrowStride, 100, 80, 100, false},
        {"a frame without pixels", &empty, 100, 80, 100, false},
        {"no destination", &whole, 100, 80, 100, true},
        {"a stride below the width", &whole, 100, 80, 99, false},
        {"an empty window", &whole, 0, 80, 100, false},
        {"a truncated frame at its own size", &truncated, 64, 48, 64, false},
    };
    FrameRenderer renderer;
    renderer.setDeinterlace(Deinterlace::FieldBlend);
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.name);
        Output out(std::max(a.width, 1), a.height, 100, 0);
        EXPECT_FALSE(renderer.render(*a.frame, a.nullOut ? nullptr : out.pixels(), a.width,
                                     a.height, a.stride));
        EXPECT_TRUE(std::all_of(out.buffer.begin(), out.buffer.end(),
                                [](uint32_t p) { return p == kUntouched; }));
    }
}

}  // namespace
}  // namespace efir
