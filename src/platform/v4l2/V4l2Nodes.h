#pragma once
// The V4L2 device nodes of the system: which exist, what each one is (from VIDIOC_QUERYCAP),
// the friendly names the device lists show, and the I2C adapter of a node's card.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/v4l2/Kernel.h"
#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

struct NodeInfo {
    std::string path;      // /dev/videoN
    std::string card;      // the driver's name for the card
    std::string bus;       // where the card sits, e.g. "PCI:0000:03:00.0"
    std::string driver;    // e.g. "bttv"
    bool capture = false;  // single-planar video capture
    bool tuner = false;
};

// /dev/videoN in the order of N.
std::vector<std::string> videoNodes(Kernel& kernel);

// What an open node is; nullopt when it answers no VIDIOC_QUERYCAP.
std::optional<NodeInfo> queryNode(const V4l2Device& device);

// Opens, queries and closes a node; error holds the failed call's result.
std::optional<NodeInfo> probeNode(const std::shared_ptr<Kernel>& kernel, const std::string& path,
                                  int& error);

// The friendly names of a node in the video-input and the tuner list. The node's path closes
// each name, so no name is part of another node's.
std::string captureName(const NodeInfo& node);
std::string tunerName(const NodeInfo& node);

// The i2c-dev node (/dev/i2c-N) of the first I2C adapter that the node's card registers, found
// through sysfs under the node's device or, failing that, under another function of its PCI
// slot; empty when the card has none.
std::string adapterFor(Kernel& kernel, const std::string& videoPath);

// "Cannot open /dev/video0: Permission denied"
std::string cannotOpen(const std::string& path, int error);

}  // namespace efir::v4l2
