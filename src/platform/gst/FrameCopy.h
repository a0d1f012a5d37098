#pragma once
// A decoded GStreamer picture copied out as a VideoFrame in the video window's packed layouts.

#include <gst/gst.h>

#include <memory>

#include "platform/VideoSink.h"

namespace efir {

// I420 or YUY2 samples only; nullptr for other formats or a buffer that cannot be read. The
// sample's own line strides (padding, or strides from video meta) are dropped: I420 comes out
// with width bytes a line for Y and (width + 1) / 2 for U and V, YUY2 with whole pixel pairs.
std::shared_ptr<const VideoFrame> frameFromSample(GstSample* sample);

}  // namespace efir
