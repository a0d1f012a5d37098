// Frame conversion speed for a full PAL capture frame, each kernel on its own, against a plain
// copy of the same bytes. Both walk the same number of slots spread over more memory than any
// cache holds, so each reads and writes cold memory: a conversion reads a frame and writes a
// picture, the copy moves as many bytes from one buffer to another.
//
// Then the full-screen picture: the converted frame scaled to 1920x1080, bilinear by each kernel,
// against Qt's nearest-neighbour drawImage into a QImage (what the video window did before), and
// each again with the conversion in front. The 1080p pictures are written to cold slots as well.
// Last, the same frame shrunk into the normal 235x187 video window, where live TV spends its time.
//
// The one-pass renderer makes the same pictures straight from cold frames, full screen (rows
// padded to 32 bytes, as the X output gives them) and in the window, against the floor for a
// full-screen picture: memset of as many cold bytes, the least any way of writing the picture
// can cost.
//
// "Cold" is an arena of twice the last-level cache the system reports, and at least 1 GiB,
// walked slot by slot: a smaller one may stay in a cache that reports 512 MB, as the development
// VM's does, and then the floor and the renderer run at the cache's pace, not memory's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "controls/FrameConverter.h"
#include "controls/FrameRenderer.h"
#include "controls/FrameScaler.h"

namespace efir {
namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr size_t kInBytes = size_t{kWidth} * kHeight * 2;
constexpr size_t kOutPixels = size_t{kWidth} * kHeight;
constexpr size_t kFrameBytes = kInBytes + kOutPixels * 4;

// Twice the last-level cache, at least 1 GiB and at most 2 GiB (each arena is allocated once).
size_t arenaBytes() {
    static const size_t bytes = [] {
        const long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
        const size_t twice = 2 * static_cast<size_t>(std::max(cache, 0L));
        return std::clamp(twice, size_t{1} << 30, size_t{2} << 30);
    }();
    return bytes;
}

// Colour bars (75%) with noise, as a tuner delivers them.
VideoFrame barsWithNoise() {
    struct Yuv {
        int y, u, v;
    };
    const Yuv bars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    VideoFrame f{PixelFormat::YUY2, kWidth, kHeight, kWidth * 2, std::vector<uint8_t>(kInBytes)};
    uint32_t seed = 12345;
    const auto noise = [&seed](int amplitude) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24) % (2 * amplitude + 1) - amplitude;
    };
    const auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int row = 0; row < kHeight; ++row) {
        uint8_t* line = f.data.data() + static_cast<size_t>(row) * f.stride;
        for (int x = 0; x < kWidth; x += 2) {
            const Yuv& bar = bars[x * 8 / kWidth];
            line[x * 2 + 0] = byte(bar.y + noise(12));
            line[x * 2 + 1] = byte(bar.u + noise(6));
            line[x * 2 + 2] = byte(bar.y + noise(12));
            line[x * 2 + 3] = byte(bar.v + noise(6));
        }
    }
    return f;
}

size_t frameSlots() {
    return arenaBytes() / kFrameBytes;
}

struct ConvertBuffers {
    std::vector<VideoFrame> frames;
    std::vector<uint32_t> pictures;  // a picture per slot, one after another
};

ConvertBuffers& convertBuffers() {
    static ConvertBuffers buffers = [] {
        ConvertBuffers b;
        b.frames.assign(frameSlots(), barsWithNoise());
        b.pictures.assign(frameSlots() * kOutPixels, 0);
        return b;
    }();
    return buffers;
}

using Kernel = FrameConverter::Kernel;

void convertFrames(benchmark::State& state, const ColorValues& values, Kernel kernel) {
    if (!FrameConverter::kernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    ConvertBuffers& buffers = convertBuffers();
    FrameConverter converter(kernel);
    converter.setColorValues(values);
    size_t slot = 0;
    for (auto _ : state) {
        if (!converter.convert(buffers.frames[slot], buffers.pictures.data() + slot * kOutPixels,
                               kWidth))
            state.SkipWithError("rejected");
        benchmark::ClobberMemory();
        slot = (slot + 1) % frameSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

ColorValues allControlsMoved() {
    ColorValues values;
    values.brightness = 1200;
    values.contrast = 13000;
    values.hue = 25;
    values.saturation = 14000;
    values.gamma = 80;
    return values;
}

void BM_ConvertNeutral(benchmark::State& state, Kernel kernel) {
    convertFrames(state, ColorValues{}, kernel);
}

// Gamma away from 1 is the one control that costs the vector kernels extra work.
void BM_ConvertAllControls(benchmark::State& state, Kernel kernel) {
    convertFrames(state, allControlsMoved(), kernel);
}

BENCHMARK_CAPTURE(BM_ConvertNeutral, Avx512, Kernel::Avx512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertNeutral, Avx2, Kernel::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertNeutral, Portable, Kernel::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertAllControls, Avx512, Kernel::Avx512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertAllControls, Avx2, Kernel::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertAllControls, Portable, Kernel::Portable)->Unit(benchmark::kMicrosecond);

// The memory system's own pace for a frame's worth of conversion traffic.
void BM_CopyFrameBytes(benchmark::State& state) {
    static std::vector<uint8_t> from(frameSlots() * kFrameBytes, 1);
    static std::vector<uint8_t> to(frameSlots() * kFrameBytes, 2);
    size_t slot = 0;
    for (auto _ : state) {
        std::memcpy(to.data() + slot * kFrameBytes, from.data() + slot * kFrameBytes, kFrameBytes);
        benchmark::ClobberMemory();
        slot = (slot + 1) % frameSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CopyFrameBytes)->Unit(benchmark::kMicrosecond);

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr size_t kScreenPixels = size_t{kScreenWidth} * kScreenHeight;
size_t screenSlots() {
    return arenaBytes() / (kScreenPixels * 4);
}

struct ScreenBuffers {
    // A 1080p picture per slot, one after another from the first 32-byte boundary; a 1920-pixel
    // row is a multiple of 32 bytes, so every row starts on one.
    std::vector<uint32_t> screens;
    QImage picture;  // the converted frame, as the video window keeps it
};

ScreenBuffers& screenBuffers() {
    static ScreenBuffers buffers = [] {
        ScreenBuffers b;
        b.screens.assign(screenSlots() * kScreenPixels + 8, 0);
        b.picture = QImage(kWidth, kHeight, QImage::Format_RGB32);
        FrameConverter().convert(barsWithNoise(), reinterpret_cast<uint32_t*>(b.picture.bits()),
                                 kWidth);
        return b;
    }();
    return buffers;
}

uint32_t* screen(size_t slot) {
    uint32_t* first = screenBuffers().screens.data();
    first += (32 - reinterpret_cast<uintptr_t>(first) % 32) % 32 / 4;
    return first + slot * kScreenPixels;
}

void scaleTo1080p(FrameScaler& scaler, const QImage& picture, size_t slot) {
    scaler.scale(reinterpret_cast<const uint32_t*>(picture.constBits()), kWidth, kHeight, kWidth,
                 screen(slot), kScreenWidth, kScreenHeight, kScreenWidth);
}

void drawNearestTo1080p(const QImage& picture, size_t slot) {
    QImage target(reinterpret_cast<uchar*>(screen(slot)), kScreenWidth, kScreenHeight,
                  kScreenWidth * 4, QImage::Format_RGB32);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, kScreenWidth, kScreenHeight), picture);
}

// Runs one step per 1080p slot in turn; convert first converts a cold frame into the picture.
template <typename Step>
void fullScreenFrames(benchmark::State& state, bool convert, Step step) {
    ScreenBuffers& buffers = screenBuffers();
    ConvertBuffers& frames = convertBuffers();
    FrameConverter converter;
    size_t slot = 0;
    for (auto _ : state) {
        if (convert)
            converter.convert(frames.frames[slot % frameSlots()],
                              reinterpret_cast<uint32_t*>(buffers.picture.bits()), kWidth);
        step(buffers.picture, slot);
        benchmark::ClobberMemory();
        slot = (slot + 1) % screenSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Scale1080p(benchmark::State& state, FrameScaler::Kernel kernel, bool convert) {
    if (!FrameScaler::kernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    FrameScaler scaler(kernel);
    fullScreenFrames(state, convert, [&scaler](const QImage& picture, size_t slot) {
        scaleTo1080p(scaler, picture, slot);
    });
}

void BM_DrawNearest1080p(benchmark::State& state, bool convert) {
    fullScreenFrames(state, convert, drawNearestTo1080p);
}

BENCHMARK_CAPTURE(BM_Scale1080p, Avx512, FrameScaler::Kernel::Avx512, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Scale1080p, Avx2, FrameScaler::Kernel::Avx2, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Scale1080p, Portable, FrameScaler::Kernel::Portable, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawNearest1080p, Anchor, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Scale1080p, ConvertAndScale, FrameScaler::Kernel::Fastest, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawNearest1080p, ConvertAndDrawAnchor, true)->Unit(benchmark::kMicrosecond);

constexpr int kWindowWidth = 235;
constexpr int kWindowHeight = 187;

// The window's picture is small enough to stay in cache, as it does in the program.
void BM_ScaleWindow(benchmark::State& state, FrameScaler::Kernel kernel) {
    if (!FrameScaler::kernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const QImage& picture = screenBuffers().picture;
    std::vector<uint32_t> window(size_t{kWindowWidth} * kWindowHeight);
    FrameScaler scaler(kernel);
    for (auto _ : state) {
        scaler.scale(reinterpret_cast<const uint32_t*>(picture.constBits()), kWidth, kHeight,
                     kWidth, window.data(), kWindowWidth, kWindowHeight, kWindowWidth);
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ScaleWindow, Avx512, FrameScaler::Kernel::Avx512)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScaleWindow, Avx2, FrameScaler::Kernel::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScaleWindow, Portable, FrameScaler::Kernel::Portable)
    ->Unit(benchmark::kMicrosecond);

using StoreChoice = FrameRenderer::StoreChoice;

// Each cold frame in turn made into the next cold 1080p slot in one pass.
void BM_Render1080p(benchmark::State& state, const ColorValues& values, StoreChoice stores) {
    ConvertBuffers& frames = convertBuffers();
    FrameRenderer renderer(FrameConverter::Kernel::Fastest, FrameScaler::Kernel::Fastest, stores);
    renderer.setColorValues(values);
    size_t slot = 0;
    for (auto _ : state) {
        if (!renderer.render(frames.frames[slot % frameSlots()], screen(slot), kScreenWidth,
                             kScreenHeight, kScreenWidth))
            state.SkipWithError("rejected");
        benchmark::ClobberMemory();
        slot = (slot + 1) % screenSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

// The floor: nothing computed, only a 1080p picture's bytes written to cold memory.
void BM_Memset1080p(benchmark::State& state) {
    size_t slot = 0;
    for (auto _ : state) {
        std::memset(screen(slot), 0, kScreenPixels * 4);
        benchmark::ClobberMemory();
        slot = (slot + 1) % screenSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Render1080p, Neutral, ColorValues{}, StoreChoice::BySize)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Render1080p, AllControls, allControlsMoved(), StoreChoice::BySize)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Render1080p, NeutralStreamed, ColorValues{}, StoreChoice::Streaming)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Render1080p, NeutralCached, ColorValues{}, StoreChoice::Cached)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memset1080p)->Unit(benchmark::kMicrosecond);

// Cold frames into the window, which stays in cache.
void BM_RenderWindow(benchmark::State& state) {
    ConvertBuffers& frames = convertBuffers();
    std::vector<uint32_t> window(size_t{kWindowWidth} * kWindowHeight);
    FrameRenderer renderer;
    size_t slot = 0;
    for (auto _ : state) {
        if (!renderer.render(frames.frames[slot], window.data(), kWindowWidth, kWindowHeight,
                             kWindowWidth))
            state.SkipWithError("rejected");
        benchmark::ClobberMemory();
        slot = (slot + 1) % frameSlots();
    }
    state.counters["frames"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace efir

BENCHMARK_MAIN();
