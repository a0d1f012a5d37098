#include "platform/v4l2/V4l2Nodes.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace efir::v4l2 {

namespace {

// The number after a prefix ("video12" -> 12); nullopt when the name is not prefix + digits.
std::optional<int> numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    int number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) return std::nullopt;
    return number;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> videoNodes(Kernel& kernel) {
    std::vector<int> numbers;
    for (const std::string& name : kernel.listDirectory("/dev"))
        if (auto n = numberAfter(name, "video")) numbers.push_back(*n);
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> paths;
    for (int n : numbers) paths.push_back("/dev/video" + std::to_string(n));
    return paths;
}

std::optional<NodeInfo> queryNode(const V4l2Device& device) {
    v4l2_capability cap{};
    if (device.ioctl(VIDIOC_QUERYCAP, &cap) < 0) return std::nullopt;
    // A driver that describes each node on its own says so; otherwise the card's are the node's.
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    NodeInfo info;
    info.path = device.path();
    info.card = kernelText(cap.card, sizeof cap.card);
    info.bus = kernelText(cap.bus_info, sizeof cap.bus_info);
    info.driver = kernelText(cap.driver, sizeof cap.driver);
    info.capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    info.tuner = (caps & V4L2_CAP_TUNER) != 0;
    return info;
}

std::optional<NodeInfo> probeNode(const std::shared_ptr<Kernel>& kernel, const std::string& path,
                                  int& error) {
    const auto device = V4l2Device::open(kernel, path, error);
    if (!device) return std::nullopt;
    auto info = queryNode(*device);
    if (!info) error = -ENOTTY;
    return info;
}

std::string captureName(const NodeInfo& node) {
    return node.card + " (" + node.bus + ", " + node.path + ")";
}

std::string tunerName(const NodeInfo& node) {
    return node.card + " Tuner (" + node.bus + ", " + node.path + ")";
}

std::string adapterFor(Kernel& kernel, const std::string& videoPath) {
    // The card's adapters are children of the same hardware device as its video nodes.
    const std::string hardware = "/sys/class/video4linux/" + baseName(videoPath) + "/device";
    std::optional<int> first;
    for (const std::string& name : kernel.listDirectory(hardware))
        if (auto n = numberAfter(name, "i2c-"); n && (!first || *n < *first)) first = n;
    return first ? "/dev/i2c-" + std::to_string(*first) : std::string();
}

std::string cannotOpen(const std::string& path, int error) {
    return "Cannot open " + path + ": " + errorText(error);
}

}  // namespace efir::v4l2
