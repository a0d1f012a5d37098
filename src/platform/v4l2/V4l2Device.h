#pragma once
// One open descriptor of a device node, closed when its last holder lets it go. The filter,
// its crossbar and its stream share the filter's descriptor; the tuner opens its own.

#include <memory>
#include <string>

#include "platform/v4l2/Kernel.h"

namespace efir::v4l2 {

class V4l2Device {
  public:
    // nullptr when the node cannot be opened; error then holds the open's result.
    static std::shared_ptr<V4l2Device> open(std::shared_ptr<Kernel> kernel, const std::string& path,
                                            int& error);
    ~V4l2Device();
    V4l2Device(const V4l2Device&) = delete;
    V4l2Device& operator=(const V4l2Device&) = delete;

    int ioctl(unsigned long request, void* arg) const { return kernel_->ioctl(fd_, request, arg); }
    // An ioctl that sets what the user gets (the standard, the input). The logic does not look
    // at its result, so a refusal is written to the standard error output with the request's
    // name, the value and the errno.
    int set(unsigned long request, const char* name, const std::string& value, void* arg) const;
    // Writes such a refusal, of a request sent otherwise.
    void refused(const char* name, const std::string& value, int result) const;
    Kernel& kernel() const { return *kernel_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    V4l2Device(std::shared_ptr<Kernel> kernel, std::string path, int fd);

    std::shared_ptr<Kernel> kernel_;
    std::string path_;
    int fd_;
};

}  // namespace efir::v4l2
