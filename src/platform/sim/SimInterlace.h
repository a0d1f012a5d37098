#pragma once
// The simulated card's interlaced picture: a frame whose odd lines (the bottom field) come from
// the picture a field time later, as a real card's 576i frames do, so moving things comb.

#include "platform/VideoSink.h"

namespace efir::sim {

// Copies the odd lines of later (the same size and layout) into frame and marks it interlaced.
void weaveBottomField(VideoFrame& frame, const VideoFrame& later);

}  // namespace efir::sim
