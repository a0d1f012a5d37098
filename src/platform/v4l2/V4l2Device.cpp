/*
 * Ties a descriptor's life to a shared object: it is opened before the object exists and closed by
 * the destructor, so a failed open leaves nothing to close.
 */
#include "platform/v4l2/V4l2Device.h"

#include <cstdio>
#include <utility>

namespace efir::v4l2 {

std::shared_ptr<V4l2Device> V4l2Device::open(std::shared_ptr<Kernel> kernel,
                                             const std::string& path, int& error) {
    const int fd = kernel->open(path);
    if (fd < 0) {
        error = fd;
        return nullptr;
    }
    error = 0;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<V4l2Device>(new V4l2Device(std::move(kernel), path, fd));
}

V4l2Device::V4l2Device(std::shared_ptr<Kernel> kernel, std::string path, int fd)
    : kernel_(std::move(kernel)), path_(std::move(path)), fd_(fd) {}

int V4l2Device::set(unsigned long request, const char* name, const std::string& value,
                    void* arg) const {
    const int r = ioctl(request, arg);
    if (r < 0) refused(name, value, r);
    return r;
}

void V4l2Device::refused(const char* name, const std::string& value, int result) const {
    // Results are negative errno values; the sign is turned back for the printed number.
    std::fprintf(stderr, "efir: %s %s on %s: %s (errno %d)\n", name, value.c_str(), path_.c_str(),
                 errorText(result).c_str(), -result);
}

V4l2Device::~V4l2Device() {
    kernel_->close(fd_);
}

}  // namespace efir::v4l2
