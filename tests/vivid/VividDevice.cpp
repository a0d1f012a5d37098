/*
 * Reads back and sets the state of the card at /dev/video0 through V4L2 ioctls, and follows the
 * calls made on it through the kernel log. A Node owns one descriptor for its lifetime; its
 * getters and setters go through call(), which leaves the reason for a failure in lastError. An
 * IoctlLog moves to the end of /dev/kmsg, switches the ioctl logging on, and then hands out what
 * has come since its previous read.
 */
#include "vivid/VividDevice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace efir::vivid {

std::string missingVivid() {
    const int fd = ::open(kVideo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string(kVideo) + ": " + std::strerror(errno);
    v4l2_capability cap{};
    // The result is kept so that the descriptor is closed before either return below.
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

// lastError is written on failure and not cleared by a later success. A node that never opened
// returns before the ioctl, so the open's own message stays.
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

std::optional<v4l2_tuner> Node::tuner() {
    v4l2_tuner t{};
    t.index = 0;
    if (!call(VIDIOC_G_TUNER, &t, "VIDIOC_G_TUNER")) return std::nullopt;
    return t;
}

bool Node::setInput(int index) {
    return call(VIDIOC_S_INPUT, &index, "VIDIOC_S_INPUT");
}

bool Node::setStandard(uint64_t standard) {
    v4l2_std_id id = standard;
    return call(VIDIOC_S_STD, &id, "VIDIOC_S_STD");
}

namespace {

constexpr const char* kDevDebug = "/sys/class/video4linux/video0/dev_debug";
constexpr const char* kIoctlsWithArguments = "3";  // V4L2_DEV_DEBUG_IOCTL | _IOCTL_ARG
constexpr const char* kVideoPrefix = "video0: ";

bool writeDevDebug(const char* value) {
    std::ofstream out(kDevDebug);
    out << value;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

IoctlLog::IoctlLog() : fd_(::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
        lastError = std::string("/dev/kmsg: ") + std::strerror(errno);
        return;
    }
    ::lseek(fd_, 0, SEEK_END);
    // This comes after the seek: a call logged between the two steps in the other order would be
    // skipped.
    if (!writeDevDebug(kIoctlsWithArguments)) lastError = std::string(kDevDebug) + " not written";
}

IoctlLog::~IoctlLog() {
    writeDevDebug("0");
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> IoctlLog::read() {
    std::vector<std::string> calls;
    if (fd_ < 0) return calls;
    // One record a read: "priority,sequence,time,flags;text\n", then lines of its own.
    char record[8192];
    for (;;) {
        const ssize_t n = ::read(fd_, record, sizeof record);
        if (n < 0 && errno == EPIPE) continue;  // overwritten before it was read
        // The descriptor does not block, so an exhausted log gives EAGAIN and ends the loop.
        if (n <= 0) break;
        const std::string text(record, static_cast<std::size_t>(n));
        const std::size_t begin = text.find(';');
        if (begin == std::string::npos) continue;
        // From "6,12,345,-;video0: X\n" this takes "video0: X". Without a line end, find gives
        // npos, the count runs past the end and substr takes the rest.
        const std::string message = text.substr(begin + 1, text.find('\n', begin) - begin - 1);
        if (message.starts_with(kVideoPrefix))
            calls.push_back(message.substr(std::strlen(kVideoPrefix)));
    }
    return calls;
}

}  // namespace efir::vivid
