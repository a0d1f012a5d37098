/*
 * Settles which capture node is used and gathers, as texts, what stands in the way of the picture
 * or the radio. An empty device is first filled by a search; the node is then probed for its
 * identity and names, and last the radio's path is checked. A step that leaves nothing further to
 * examine returns early, so a caller must expect the node and the names to be empty.
 */
#include "platform/v4l2/V4l2Choice.h"

#include <cerrno>

#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Formats.h"
#include "platform/v4l2/V4l2Nodes.h"
#include "platform/v4l2/V4l2Radio.h"

namespace efir::v4l2 {

std::string firstTunerNode(const std::shared_ptr<Kernel>& kernel) {
    for (const std::string& path : videoNodes(*kernel)) {
        int error = 0;
        const auto device = V4l2Device::open(kernel, path, error);
        // A node that cannot be opened is passed over without a report; only the chosen node's
        // failure becomes a problem text.
        if (!device) continue;
        // A tuner node that captures only compressed video (an MPEG encoder) shows nothing.
        const auto node = queryNode(*device);
        if (node && node->capture && node->tuner && offersYuyv(*device)) return path;
    }
    return {};
}

V4l2Choice chooseV4l2Device(const std::shared_ptr<Kernel>& kernel, std::string device,
                            const std::string& i2cBus) {
    V4l2Choice choice;
    if (device.empty()) device = firstTunerNode(kernel);
    if (device.empty()) {
        choice.problems.push_back("No V4L2 capture device with a tuner was found");
        return choice;
    }
    choice.device = device;
    int error = 0;
    const auto node = probeNode(kernel, device, error);
    if (!node) {
        // probeNode sets -ENOTTY when the node opened but did not answer the capability query;
        // otherwise error is the open's own result.
        choice.problems.push_back(error == -ENOTTY ? device + " is no V4L2 device"
                                                   : cannotOpen(device, error));
        return choice;
    }
    choice.node = node;
    choice.captureDeviceName = captureName(*node);
    choice.tunerDeviceName = tunerName(*node);
    if (!node->capture) choice.problems.push_back(device + " is no video capture device");
    // The radio goes through the card's radio node; the I2C bus is needed only without one.
    if (i2cBus.empty() && !radioNodeFor(kernel, device).empty()) return choice;
    const std::string bus = i2cBus.empty() ? adapterFor(*kernel, device) : i2cBus;
    if (bus.empty()) {
        choice.problems.push_back("No I2C bus was found for " + device +
                                  ", so the radio cannot be tuned (give one with --i2c)");
        return choice;
    }
    // Opened only to learn whether it can be, and closed at once.
    const int fd = kernel->open(bus);
    if (fd < 0)
        choice.problems.push_back(cannotOpen(bus, fd));
    else
        kernel->close(fd);
    return choice;
}

}  // namespace efir::v4l2
