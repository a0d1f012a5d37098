#pragma once
// The system calls under the V4L2 and i2c-dev backend. Everything the backend asks of the
// kernel goes through here, so tests run it against a scripted kernel instead of a card.
//
// Every call returns 0 (or a descriptor, or a count) on success and minus the errno on
// failure. Calls may come from several threads at once (a stream's thread polls and
// dequeues while the GUI thread tunes).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace efir::v4l2 {

class Kernel {
  public:
    virtual ~Kernel() = default;
    // Opened for reading and writing, non-blocking, closed on exec.
    virtual int open(const std::string& path) = 0;
    virtual int close(int fd) = 0;
    // arg points at the request's record; requests that take a plain number (I2C_SLAVE) get
    // the number in the pointer's place, as the C call does.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // A shared read/write mapping of a device buffer.
    virtual int mmap(int fd, std::size_t length, int64_t offset, void** address) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;
    // Waits up to timeoutMs for fd; 1 with the events in revents, 0 when the time ran out.
    virtual int poll(int fd, int timeoutMs, short& revents) = 0;
    virtual int64_t write(int fd, std::span<const uint8_t> bytes) = 0;
    // -EAGAIN when nothing is there to read yet (descriptors are non-blocking).
    virtual int64_t read(int fd, std::span<uint8_t> bytes) = 0;
    // The names in a directory (sysfs or /dev), in no particular order; empty when it cannot
    // be read.
    virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
    // CLOCK_MONOTONIC, the clock drivers stamp captured buffers with.
    virtual std::chrono::nanoseconds monotonicClock() = 0;
};

// The running system's kernel.
std::shared_ptr<Kernel> linuxKernel();

// "No such file or directory" for -ENOENT: the text of a failed call's result.
std::string errorText(int result);

// A fixed-size text field of a kernel record, which need not end in a zero byte.
std::string kernelText(const uint8_t* field, std::size_t size);

}  // namespace efir::v4l2
