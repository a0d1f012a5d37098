#include "vivid/VividDevice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace efir::vivid {

std::string missingVivid() {
    const int fd = ::open(kVideo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string(kVideo) + ": " + std::strerror(errno);
    v4l2_capability cap{};
    const bool read = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!read) return std::string(kVideo) + " answers no VIDIOC_QUERYCAP";
    const std::string driver(reinterpret_cast<const char*>(cap.driver));
    if (driver != "vivid") return std::string(kVideo) + " is " + driver + "'s, not vivid's";
    return {};
}

Node::Node(const char* path) : fd_(::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) lastError = std::string(path) + ": " + std::strerror(errno);
}

Node::~Node() {
    if (fd_ >= 0) ::close(fd_);
}

bool Node::call(unsigned long request, void* arg, const char* name) {
    if (fd_ < 0) return false;
    if (::ioctl(fd_, request, arg) == 0) return true;
    lastError = std::string(name) + ": " + std::strerror(errno);
    return false;
}

std::optional<uint64_t> Node::standard() {
    v4l2_std_id id = 0;
    if (!call(VIDIOC_G_STD, &id, "VIDIOC_G_STD")) return std::nullopt;
    return id;
}

std::optional<int> Node::input() {
    int index = -1;
    if (!call(VIDIOC_G_INPUT, &index, "VIDIOC_G_INPUT")) return std::nullopt;
    return index;
}

std::optional<uint32_t> Node::frequency() {
    v4l2_frequency f{};
    f.tuner = 0;
    if (!call(VIDIOC_G_FREQUENCY, &f, "VIDIOC_G_FREQUENCY")) return std::nullopt;
    return f.frequency;
}

bool Node::setInput(int index) {
    return call(VIDIOC_S_INPUT, &index, "VIDIOC_S_INPUT");
}

bool Node::setStandard(uint64_t standard) {
    v4l2_std_id id = standard;
    return call(VIDIOC_S_STD, &id, "VIDIOC_S_STD");
}

}  // namespace efir::vivid
