#pragma once
// The capture filter's pins in the driver's order: 0 analogue video in, 1 the video output,
// then VBI and audio pins. Only the video output enumerates formats; the others are there
// for their place in the list.

#include <memory>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/MediaType.h"

namespace efir::sim {

constexpr int64_t kFrameTime = 400'000;  // 100 ns: 25 frames a second

// A YUY2 type at one frame size, every field filled in as the driver offers it.
MediaType yuy2MediaType(int32_t width, int32_t height);

// count pins; the video output offers its formats only when withFormats is set.
std::vector<std::shared_ptr<Pin>> makeSimPins(int count, bool withFormats);

}  // namespace efir::sim
