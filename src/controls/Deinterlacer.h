#pragma once
// Removes the combing of an interlaced YUY2 frame, whose two fields were taken a field time apart.
// Line doubling keeps the top field and repeats each of its lines; field blending averages each
// line with the one below, so both fields show at half strength and nothing combs.

#include "platform/VideoSink.h"
#include "storage/Settings.h"

namespace efir {

// Writes the deinterlaced picture to out, reusing its buffer, and returns true; returns false and
// leaves out alone when the frame is to be shown as it is: mode None, a progressive frame, or a
// frame that is not a whole YUY2 picture.
bool deinterlace(const VideoFrame& in, Deinterlace mode, VideoFrame& out);

}  // namespace efir
