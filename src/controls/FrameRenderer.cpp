#include "controls/FrameRenderer.h"

#include <unistd.h>

#include <cstddef>

#include "controls/Deinterlacer.h"

namespace efir {
namespace {

// sysconf says 0 or -1 where the system does not know; then the second-level cache, and else
// 8 MB, a desktop processor's usual third level.
size_t lastLevelCacheBytes() {
    for (int level : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(level);
        if (size > 0) return static_cast<size_t>(size);
    }
    return size_t{8} << 20;
}

// Pictures from this size up are streamed past the cache. Half the last-level cache: a picture
// that big would push out most of what the cache holds (the frame, the tables, the program)
// only to be read by the X server, so writing it past the cache saves both the read of each
// line before it is written and the evictions.
size_t streamingThreshold() {
    static const size_t threshold = lastLevelCacheBytes() / 2;
    return threshold;
}

}  // namespace

FrameRenderer::FrameRenderer(FrameConverter::Kernel converterKernel,
                             FrameScaler::Kernel scalerKernel, StoreChoice stores)
    : converter_(converterKernel), scaler_(scalerKernel), storeChoice_(stores) {}

FrameScaler::Stores FrameRenderer::storesFor(int height, int stridePixels) const {
    switch (storeChoice_) {
        case StoreChoice::Streaming:
            return FrameScaler::Stores::Streaming;
        case StoreChoice::Cached:
            return FrameScaler::Stores::Cached;
        case StoreChoice::BySize:
            break;
    }
    const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(stridePixels) * 4;
    return bytes >= streamingThreshold() ? FrameScaler::Stores::Streaming
                                         : FrameScaler::Stores::Cached;
}

const uint32_t* FrameRenderer::convertedRow(const VideoFrame& in, bool deinterlacing, int row) {
    if (deinterlacing)
        converter_.convertYuy2Line(deinterlacedLine(in, deinterlace_, row, blendedLine_.data()),
                                   in.width, convertedLine_.data());
    else
        converter_.convertRow(in, row, convertedLine_.data());
    return convertedLine_.data();
}

bool FrameRenderer::render(const VideoFrame& in, uint32_t* out, int width, int height,
                           int stridePixels) {
    if (out == nullptr || width <= 0 || height <= 0 || stridePixels < width ||
        !FrameConverter::holdsWholePicture(in))
        return false;
    const bool deinterlacing = deinterlaces(in, deinterlace_);
    if (deinterlacing) blendedLine_.resize(static_cast<size_t>(in.width + 1) / 2 * 4);
    if (width == in.width && height == in.height) {
        if (!deinterlacing) return converter_.convert(in, out, stridePixels);
        for (int row = 0; row < height; ++row)
            converter_.convertYuy2Line(deinterlacedLine(in, deinterlace_, row, blendedLine_.data()),
                                       in.width, out + static_cast<ptrdiff_t>(row) * stridePixels);
        return true;
    }
    convertedLine_.resize(static_cast<size_t>(in.width));
    scaler_.scale([&](int row) { return convertedRow(in, deinterlacing, row); }, in.width,
                  in.height, out, width, height, stridePixels, storesFor(height, stridePixels));
    return true;
}

}  // namespace efir
