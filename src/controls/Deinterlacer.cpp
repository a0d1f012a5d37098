#include "controls/Deinterlacer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace efir {

namespace {

void average(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

}  // namespace

bool deinterlace(const VideoFrame& in, Deinterlace mode, VideoFrame& out) {
    if (mode == Deinterlace::None || !in.interlaced || in.format != PixelFormat::YUY2) return false;
    const size_t lineBytes = static_cast<size_t>(in.width + 1) / 2 * 4;
    const size_t stride = static_cast<size_t>(in.stride);
    const size_t height = static_cast<size_t>(in.height);
    if (in.width <= 0 || height < 2 || stride < lineBytes || in.byteCount() < stride * height)
        return false;

    out.format = in.format;
    out.width = in.width;
    out.height = in.height;
    out.stride = in.stride;
    out.interlaced = false;
    out.displayAspect = in.displayAspect;
    out.data.resize(stride * height);
    const uint8_t* src = in.bytes();
    uint8_t* dst = out.data.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* line = src + y * stride;
        uint8_t* target = dst + y * stride;
        if (mode == Deinterlace::LineDoubling)
            std::memcpy(target, src + (y & ~size_t{1}) * stride, lineBytes);
        else
            // The last line has no line below; it blends with the one above.
            average(line, y + 1 < height ? line + stride : line - stride, target, lineBytes);
    }
    return true;
}

}  // namespace efir
