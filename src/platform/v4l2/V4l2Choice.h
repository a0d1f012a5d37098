#pragma once
// Which V4L2 node efir drives: the card lists that node alone, its own friendly names are the
// device search texts, and a node (or I2C bus) that cannot be opened is a problem to report
// at start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/v4l2/Kernel.h"
#include "platform/v4l2/V4l2Nodes.h"

namespace efir::v4l2 {

struct V4l2Choice {
    std::string device;  // the chosen node; empty when none was found
    // What the chosen node says it is (VIDIOC_QUERYCAP); nullopt when it could not be read.
    std::optional<NodeInfo> node;
    // The node's friendly names; empty when it could not be read (the lists then show nothing).
    std::string captureDeviceName;
    std::string tunerDeviceName;
    std::vector<std::string> problems;  // for the standard error report at start
};

// The first capture node with a tuner that captures YUYV; empty when there is none.
std::string firstTunerNode(const std::shared_ptr<Kernel>& kernel);

// device: a node's path, or empty for the first capture node with a tuner. i2cBus: the
// i2c-dev node given for the radio, or empty for the node's own adapter.
V4l2Choice chooseV4l2Device(const std::shared_ptr<Kernel>& kernel, std::string device,
                            const std::string& i2cBus);

}  // namespace efir::v4l2
