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

constexpr const char* kPciDevices = "/sys/bus/pci/devices";

// The i2c-dev node of the lowest-numbered adapter in a sysfs device folder; empty: none.
std::string firstAdapterIn(Kernel& kernel, const std::string& folder) {
    std::optional<int> first;
    for (const std::string& name : kernel.listDirectory(folder))
        if (auto n = numberAfter(name, "i2c-"); n && (!first || *n < *first)) first = n;
    return first ? "/dev/i2c-" + std::to_string(*first) : std::string();
}

// "0000:01:00." for a node on PCI:0000:01:00.0, from its bus_info; empty: not on PCI.
std::string pciSlot(Kernel& kernel, const std::string& videoPath) {
    const int fd = kernel.open(videoPath);
    if (fd < 0) return {};
    v4l2_capability cap{};
    const int r = kernel.ioctl(fd, VIDIOC_QUERYCAP, &cap);
    kernel.close(fd);
    if (r < 0) return {};
    const std::string bus = kernelText(cap.bus_info, sizeof cap.bus_info);
    const auto dot = bus.rfind('.');
    if (!bus.starts_with("PCI:") || dot == std::string::npos) return {};
    return bus.substr(4, dot - 4 + 1);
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
    // The card's adapters are children of the same hardware device as its video nodes...
    if (auto adapter =
            firstAdapterIn(kernel, "/sys/class/video4linux/" + baseName(videoPath) + "/device");
        !adapter.empty())
        return adapter;
    // ...or, on cx88, of whichever function of the PCI slot the driver met first.
    const std::string slot = pciSlot(kernel, videoPath);
    if (slot.empty()) return {};
    std::vector<std::string> functions;
    for (const std::string& name : kernel.listDirectory(kPciDevices))
        if (name.starts_with(slot)) functions.push_back(name);
    std::sort(functions.begin(), functions.end());
    for (const std::string& function : functions)
        if (auto adapter = firstAdapterIn(kernel, std::string(kPciDevices) + "/" + function);
            !adapter.empty())
            return adapter;
    return {};
}

std::string cannotOpen(const std::string& path, int error) {
    return "Cannot open " + path + ": " + errorText(error);
}

}  // namespace efir::v4l2
