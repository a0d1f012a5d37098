#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "controls/FrameScaler.h"

namespace efir {
namespace {

using Kernel = FrameScaler::Kernel;

struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

// Random opaque pixels, with a few spare pixels at the end of each line.
Picture noise(int width, int height, uint32_t seed) {
    Picture p{width, height, width + 3, {}};
    std::mt19937 random(seed);
    p.pixels.resize(static_cast<size_t>(p.stride) * height);
    for (uint32_t& pixel : p.pixels) pixel = random() | 0xFF000000u;
    return p;
}

constexpr uint32_t kUntouched = 0x12345678;

// A destination with spare pixels at the end of each line, so writing past a line shows.
Picture scaled(FrameScaler& scaler, const Picture& src, int width, int height) {
    Picture out{width, height, width + 5, {}};
    out.pixels.assign(static_cast<size_t>(out.stride) * height, kUntouched);
    scaler.scale(src.pixels.data(), src.width, src.height, src.stride, out.pixels.data(), width,
                 height, out.stride);
    return out;
}

int channel(uint32_t pixel, int ch) {
    return (pixel >> (8 * ch)) & 0xFF;
}

// Plain bilinear interpolation in double precision, sampling at pixel centres.
double reference(const Picture& src, int dstWidth, int dstHeight, int x, int y, int ch) {
    const auto sample = [](int at, int srcSize, int dstSize, int& first, double& weight) {
        double position = (at + 0.5) * srcSize / dstSize - 0.5;
        position = std::clamp(position, 0.0, srcSize - 1.0);
        first = std::min(static_cast<int>(position), srcSize - 1);
        weight = position - first;
    };
    int x0, y0;
    double wx, wy;
    sample(x, src.width, dstWidth, x0, wx);
    sample(y, src.height, dstHeight, y0, wy);
    const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    const double top = (1 - wx) * channel(src.at(x0, y0), ch) + wx * channel(src.at(x1, y0), ch);
    const double bottom = (1 - wx) * channel(src.at(x0, y1), ch) + wx * channel(src.at(x1, y1), ch);
    return (1 - wy) * top + wy * bottom;
}

struct Sizes {
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Up, down, mixed, odd, one-pixel sources, widths below and around the 8-pixel vector step;
// shrinking across by under 2, under 3 and by more (what one to three vectors of source pixels
// cover, and beyond), with the last group of columns at the row's right edge; enlarging across
// 1.5 times, where each half of every group of 8 columns finds its sources in 4 pixels, a little
// less, where some do not, and a source of just those 4.
const Sizes kSizes[] = {
    {704, 576, 1920, 1080}, {704, 576, 235, 187}, {704, 576, 1280, 1024}, {80, 60, 235, 168},
    {704, 576, 400, 300},   {704, 576, 232, 180}, {1000, 50, 312, 20},    {720, 8, 64, 9},
    {1, 1, 9, 5},           {1, 40, 17, 80},      {40, 1, 100, 3},        {9, 9, 8, 8},
    {17, 13, 33, 29},       {100, 3, 101, 3},     {640, 480, 641, 480},   {1920, 1080, 704, 576},
    {3, 2, 1, 1},           {2, 2, 7, 7},         {10, 10, 16, 10},       {352, 288, 13, 1000},
    {100, 7, 150, 7},       {100, 7, 146, 7},     {4, 3, 40, 3},
};

std::string kernelName(const testing::TestParamInfo<Kernel>& info) {
    switch (info.param) {
        case Kernel::Avx512:
            return "Avx512";
        case Kernel::Avx2:
            return "Avx2";
        default:
            return "Portable";
    }
}

class FrameScalerKernels : public testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        if (!FrameScaler::kernelAvailable(GetParam())) GTEST_SKIP() << "not on this processor";
        ASSERT_EQ(FrameScaler(GetParam()).kernel(), GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(, FrameScalerKernels,
                         testing::Values(Kernel::Portable, Kernel::Avx2, Kernel::Avx512),
                         kernelName);

// Fastest takes the widest kernel the processor has.
TEST(FrameScaler, FastestTakesTheWidestKernelAvailable) {
    const Kernel widest = FrameScaler::kernelAvailable(Kernel::Avx512) ? Kernel::Avx512
                          : FrameScaler::kernelAvailable(Kernel::Avx2) ? Kernel::Avx2
                                                                       : Kernel::Portable;
    EXPECT_EQ(FrameScaler(Kernel::Fastest).kernel(), widest);
}

// Every pixel within two code values of exact bilinear interpolation (the sample position is
// rounded to 1/128 of a pixel), nothing written beyond the lines, and the same pixels as the
// portable kernel.
TEST_P(FrameScalerKernels, MatchesPlainBilinearAndThePortableKernel) {
    FrameScaler scaler(GetParam()), portable(Kernel::Portable);
    uint32_t seed = 1;
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.srcWidth) + "x" + std::to_string(s.srcHeight) + " to " +
                     std::to_string(s.dstWidth) + "x" + std::to_string(s.dstHeight));
        const Picture src = noise(s.srcWidth, s.srcHeight, seed++);
        const Picture out = scaled(scaler, src, s.dstWidth, s.dstHeight);
        const Picture expected = scaled(portable, src, s.dstWidth, s.dstHeight);
        ASSERT_EQ(out.pixels, expected.pixels);
        int worst = 0;
        for (int y = 0; y < s.dstHeight; ++y) {
            for (int x = 0; x < s.dstWidth; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const double exact = reference(src, s.dstWidth, s.dstHeight, x, y, ch);
                    worst = std::max(
                        worst,
                        static_cast<int>(std::ceil(std::abs(channel(out.at(x, y), ch) - exact))));
                }
            for (int x = s.dstWidth; x < out.stride; ++x) ASSERT_EQ(out.at(x, y), kUntouched);
        }
        EXPECT_LE(worst, 2);
    }
}

// Enlarged, the corners are the source's corners and a flat area stays exactly flat.
TEST_P(FrameScalerKernels, CornersAndFlatAreasAreKeptExactly) {
    FrameScaler scaler(GetParam());
    const Picture src = noise(37, 23, 7);
    const Picture out = scaled(scaler, src, 301, 99);
    EXPECT_EQ(out.at(0, 0), src.at(0, 0));
    EXPECT_EQ(out.at(300, 0), src.at(36, 0));
    EXPECT_EQ(out.at(0, 98), src.at(0, 22));
    EXPECT_EQ(out.at(300, 98), src.at(36, 22));

    Picture flat = noise(50, 40, 8);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 0xFF0A80F5u);
    const Picture big = scaled(scaler, flat, 123, 77);
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) ASSERT_EQ(big.at(x, y), 0xFF0A80F5u) << x << "," << y;
}

// Sizes changing between calls rebuild the tables: each result is what a fresh scaler gives.
TEST_P(FrameScalerKernels, SizeChangesBetweenCallsGiveFreshResults) {
    FrameScaler reused(GetParam());
    const Picture a = noise(64, 48, 3), b = noise(48, 64, 4);
    for (const auto& [src, w, h] : {std::tuple{&a, 200, 150}, std::tuple{&b, 200, 150},
                                    std::tuple{&b, 30, 150}, std::tuple{&a, 200, 150}}) {
        FrameScaler fresh(GetParam());
        EXPECT_EQ(scaled(reused, *src, w, h).pixels, scaled(fresh, *src, w, h).pixels);
    }
}

}  // namespace
}  // namespace efir
