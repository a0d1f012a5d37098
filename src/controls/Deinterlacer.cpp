/*
 * Decides whether a frame can be deinterlaced and makes the picture line by line. deinterlaces()
 * is the gate: deinterlacedLine relies on its checks of format, size and buffer and makes none
 * itself, while deinterlace asks it first and then collects the lines in out.
 */
#include "controls/Deinterlacer.h"

#include <cstddef>
#include <cstring>

namespace efir {

namespace {

size_t lineBytes(const VideoFrame& in) {
    // YUY2 packs two pixels into four bytes, so an odd width rounds up: 5 pixels take 12 bytes.
    return static_cast<size_t>(in.width + 1) / 2 * 4;
}

void average(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

}  // namespace

bool deinterlaces(const VideoFrame& in, Deinterlace mode) {
    if (mode == Deinterlace::None || !in.interlaced || in.format != PixelFormat::YUY2) return false;
    const size_t stride = static_cast<size_t>(in.stride);
    return in.width > 0 && in.height >= 2 && stride >= lineBytes(in) &&
           in.byteCount() >= stride * static_cast<size_t>(in.height);
}

const uint8_t* deinterlacedLine(const VideoFrame& in, Deinterlace mode, int y, uint8_t* scratch) {
    const size_t stride = static_cast<size_t>(in.stride);
    const uint8_t* line = in.bytes() + static_cast<size_t>(y) * stride;
    if (mode == Deinterlace::LineDoubling) return in.bytes() + static_cast<size_t>(y & ~1) * stride;
    // The last line has no line below; it blends with the one above.
    average(line, y + 1 < in.height ? line + stride : line - stride, scratch, lineBytes(in));
    return scratch;
}

bool deinterlace(const VideoFrame& in, Deinterlace mode, VideoFrame& out) {
    if (!deinterlaces(in, mode)) return false;
    const size_t stride = static_cast<size_t>(in.stride);
    out.format = in.format;
    out.width = in.width;
    out.height = in.height;
    out.stride = in.stride;
    out.interlaced = false;
    out.displayAspect = in.displayAspect;
    out.data.resize(stride * static_cast<size_t>(in.height));
    for (int y = 0; y < in.height; ++y) {
        uint8_t* target = out.data.data() + static_cast<size_t>(y) * stride;
        // The target line doubles as scratch, so a blend is already in place and only a doubled
        // line needs the copy.
        const uint8_t* line = deinterlacedLine(in, mode, y, target);
        if (line != target) std::memcpy(target, line, lineBytes(in));
    }
    return true;
}

}  // namespace efir
