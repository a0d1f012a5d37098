#pragma once
// Analogue video standards: the one the decoder's format names, the names a user gives on the
// command line, and the name a node's current standard is shown with.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

// The V4L2 standard for an analogue video decoder format (AnalogVideo_SECAM_K is
// V4L2_STD_SECAM_K); 0 for a format that names none.
uint64_t standardFor(int32_t tvFormat);

// The standard a user names ("PAL-BG", "secam-k"); 0 for a name that is none.
uint64_t standardNamed(const std::string& name);

// The names standardNamed knows, in the order --help lists them.
std::vector<std::string> standardNames();

// The node's current standard: its name among ours, else the driver's, else its bits in hex;
// "None" when the node has no standard now.
std::string currentStandardName(const V4l2Device& device);

}  // namespace efir::v4l2
