#pragma once
// Makes the video window's picture from a captured frame in one pass over the window's pixels:
// each output line is made from the few source lines it needs, each of them deinterlaced (as
// controls/Deinterlacer), converted with the picture controls (as FrameConverter) and blended
// across (as FrameScaler) in a few lines of scratch, and the line is written once. The pixels
// are exactly those of deinterlace(), then FrameConverter::convert, then FrameScaler::scale.
//
// A picture of at least the core's second-level cache (full screen, a large window) is written
// past the cache by the vector scalers, since the X server reads it next, not we. Their fastest
// path is rows padded to a vector: out 64-byte aligned and stridePixels a multiple of 16 (AVX-512),
// or 32 and 8 (AVX2).

#include <cstdint>
#include <vector>

#include "controls/FrameConverter.h"
#include "controls/FrameScaler.h"
#include "platform/ColorControl.h"
#include "platform/VideoSink.h"
#include "storage/Settings.h"

namespace efir {

class FrameRenderer {
  public:
    // BySize streams a picture of at least the second-level cache past the cache; Streaming
    // and Cached force one way, so tests and measurements can take both on any machine.
    enum class StoreChoice { BySize, Streaming, Cached };

    explicit FrameRenderer(FrameConverter::Kernel converterKernel = FrameConverter::Kernel::Fastest,
                           FrameScaler::Kernel scalerKernel = FrameScaler::Kernel::Fastest,
                           StoreChoice stores = StoreChoice::BySize);

    // As FrameConverter.
    void setColorValues(const ColorValues& values) { converter_.setColorValues(values); }
    const ColorValues& colorValues() const { return converter_.colorValues(); }

    // Applied to interlaced YUY2 frames, as deinterlace() does.
    void setDeinterlace(Deinterlace mode) { deinterlace_ = mode; }
    Deinterlace deinterlaceMode() const { return deinterlace_; }

    // Writes the frame (YUY2 or I420), deinterlaced, converted and scaled bilinear to width x
    // height, into out, stridePixels apart line by line. Returns false, and writes nothing, when
    // the frame is not a whole picture (FrameConverter::holdsWholePicture) or the output is
    // empty or narrower than its stride allows. The caller holds in.hold() meanwhile.
    bool render(const VideoFrame& in, uint32_t* out, int width, int height, int stridePixels);

  private:
    // Row `row` of the deinterlaced frame, converted into convertedLine_.
    const uint32_t* convertedRow(const VideoFrame& in, bool deinterlacing, int row);
    FrameScaler::Stores storesFor(int height, int stridePixels) const;

    FrameConverter converter_;
    FrameScaler scaler_;
    StoreChoice storeChoice_;
    Deinterlace deinterlace_ = Deinterlace::None;
    std::vector<uint8_t> blendedLine_;     // a deinterlaced YUY2 line
    std::vector<uint32_t> convertedLine_;  // a converted source line, for the scaler
};

}  // namespace efir
