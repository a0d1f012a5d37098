/*
 * Implements the Kernel interface with the real Linux system calls and turns their -1-and-errno
 * convention into a single return value. The class keeps no state, so concurrent calls share
 * nothing here. The free functions at the end turn results and fixed-size record fields into text.
 */
#include "platform/v4l2/Kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace efir::v4l2 {

namespace {

// Has to wrap the system call directly, since another library call in between could overwrite
// errno.
int result(int value) {
    return value < 0 ? -errno : value;
}

class LinuxKernel : public Kernel {
  public:
    int open(const std::string& path) override {
        return result(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    }

    int close(int fd) override { return result(::close(fd)); }

    int ioctl(int fd, unsigned long request, void* arg) override {
        int r;
        // A signal can interrupt a request; it is repeated, so callers never see -EINTR from here.
        do r = ::ioctl(fd, request, arg);
        while (r < 0 && errno == EINTR);
        return result(r);
    }

    int mmap(int fd, std::size_t length, int64_t offset, void** address) override {
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        // mmap signals failure with MAP_FAILED and not a negative int, so result() does not fit;
        // *address is left untouched on failure.
        if (mapped == MAP_FAILED) return -errno;
        *address = mapped;
        return 0;
    }

    int munmap(void* address, std::size_t length) override {
        return result(::munmap(address, length));
    }

    int poll(int fd, int timeoutMs, short& revents) override {
        pollfd entry{fd, POLLIN, 0};
        const int r = ::poll(&entry, 1, timeoutMs);
        // An interrupted wait looks like a timeout: 0 is returned, possibly before timeoutMs is
        // over, and revents is not written.
        if (r < 0) return errno == EINTR ? 0 : -errno;
        revents = entry.revents;
        return r;
    }

    int64_t write(int fd, std::span<const uint8_t> bytes) override {
        const ssize_t r = ::write(fd, bytes.data(), bytes.size());
        return r < 0 ? -errno : r;
    }

    int64_t read(int fd, std::span<uint8_t> bytes) override {
        const ssize_t r = ::read(fd, bytes.data(), bytes.size());
        return r < 0 ? -errno : r;
    }

    std::vector<std::string> listDirectory(const std::string& path) override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return names;
        while (const dirent* entry = ::readdir(dir)) {
            // Copied, because the next readdir may overwrite the entry.
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

    std::chrono::nanoseconds monotonicClock() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

}  // namespace

std::shared_ptr<Kernel> linuxKernel() {
    return std::make_shared<LinuxKernel>();
}

std::string errorText(int result) {
    // Results carry the negated errno, so -2 looks up the message of error 2.
    return std::generic_category().message(-result);
}

std::string kernelText(const uint8_t* field, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(field);
    // Stops at the first zero byte or at size, whichever comes first: a 16-byte field without a
    // zero gives 16 characters.
    return std::string(chars, strnlen(chars, size));
}

}  // namespace efir::v4l2
