#pragma once
// Removes the combing of an interlaced YUY2 frame, whose two fields were taken a field time apart.
// Line doubling keeps the top field and repeats each of its lines; field blending averages each
// line with the one below, so both fields show at half strength and nothing combs.

#include <cstdint>

#include "platform/VideoSink.h"
#include "storage/Settings.h"

namespace efir {

// Whether deinterlace() changes the frame: not for mode None, a progressive frame, or a frame that
// is not a whole YUY2 picture of at least two lines.
bool deinterlaces(const VideoFrame& in, Deinterlace mode);

// Line y of the deinterlaced picture of a frame deinterlaces() takes, one line at a time for
// those that make the picture line by line: the frame's own line where the mode takes one as it
// is, else `scratch` (room for the line's (width + 1) / 2 * 4 bytes) holding the blend.
const uint8_t* deinterlacedLine(const VideoFrame& in, Deinterlace mode, int y, uint8_t* scratch);

// Writes the deinterlaced picture to out, reusing its buffer, and returns true; returns false and
// leaves out alone when deinterlaces() says no.
bool deinterlace(const VideoFrame& in, Deinterlace mode, VideoFrame& out);

}  // namespace efir
