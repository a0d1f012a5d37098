#pragma once
// A decoded GStreamer picture as a VideoFrame in the video window's layouts: lent (the buffer
// stays mapped and referenced until the frame goes) where its planes already lie that way, else
// copied out.

#include <gst/gst.h>

#include <memory>

#include "platform/VideoSink.h"

namespace efir {

// I420 or YUY2 samples only; nullptr for other formats or a buffer that cannot be read. YUY2 is
// always lent. I420 is lent when its U and V planes follow the Y plane with half its stride, as
// the window reads them; otherwise the planes are copied without their padding: width bytes a
// line for Y and (width + 1) / 2 for U and V.
std::shared_ptr<const VideoFrame> frameFromSample(GstSample* sample);

}  // namespace efir
