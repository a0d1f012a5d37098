#include "platform/sim/SimInterlace.h"

#include <cstddef>
#include <cstring>

namespace efir::sim {

void weaveBottomField(VideoFrame& frame, const VideoFrame& later) {
    const size_t stride = static_cast<size_t>(frame.stride);
    for (size_t y = 1; y < static_cast<size_t>(frame.height); y += 2)
        std::memcpy(frame.data.data() + y * stride, later.data.data() + y * stride, stride);
    frame.interlaced = true;
}

}  // namespace efir::sim
