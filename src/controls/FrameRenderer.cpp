#include "controls/FrameRenderer.h"

#include <unistd.h>

#include <cstddef>

#include "controls/Deinterlacer.h"

namespace efir {
namespace {

// Pictures from this size up are streamed past the cache: this core's own second-level cache, as
// sysconf gives it, else 1 MB. A picture bigger than that cannot stay in the core's own cache
// until the X server reads it, and written through the cache each line is first read from
// memory: full screen on the development VM (1 MB second level) took 25 to 40 % longer cached
// than streamed. The last-level cache is no guide: a virtual machine may report the host's
// (512 MB there), far more than one core gets of it, and then no picture would be streamed.
size_t streamingThreshold() {
    static const size_t threshold = [] {
        const long size = sysconf(_SC_LEVEL2_CACHE_SIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t{1} << 20;
    }();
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
