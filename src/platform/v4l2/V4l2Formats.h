#pragma once
// The media types of a capture node's video output: each pixel format VIDIOC_ENUM_FMT lists
// (YUYV first where it is offered) at each frame size the driver offers for it.

#include <cstdint>
#include <vector>

#include "platform/MediaType.h"
#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

// The subtype a pixel format carries: YUYV is YUY2; the others keep their own FourCC.
uint32_t subtypeFor(uint32_t pixelFormat);

std::vector<MediaType> enumMediaTypes(const V4l2Device& device);

// The frame time of the node's current standard, in 100 ns: 29.97 frames a second for a 525-line
// standard, else 25.
int64_t frameTime(const V4l2Device& device);

// Whether the node captures raw YUYV, the one format the video window shows.
bool offersYuyv(const V4l2Device& device);

}  // namespace efir::v4l2
