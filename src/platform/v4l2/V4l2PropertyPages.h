#pragma once
// The property pages of a capture node: the device, its video standard and input and the
// frames its driver lost, its video and audio inputs, its controls with their values, and the
// format it captures.

#include <cstdint>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Nodes.h"

namespace efir::v4l2 {

std::vector<PropertyPage> v4l2PropertyPages(const V4l2Device& device, const NodeInfo& node,
                                            uint64_t droppedFrames);

}  // namespace efir::v4l2
