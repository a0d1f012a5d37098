#pragma once
// The system-call pieces both saved files are read and written with. Failures throw EInOutError.

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

namespace efir {

// Throws the EInOutError for an errno value (see inOutErrorFor).
[[noreturn]] void failWith(int osError);

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor();
    int get() const { return fd_; }
    // Closes it now, so that a failing close can be reported.
    int close();

  private:
    int fd_;
};

// Opened without blocking, so that a FIFO or a device of that name cannot hold up the caller;
// anything but a regular file is refused.
FileDescriptor openRegularFile(const std::filesystem::path& path, int access);

// Reads until the buffer is full or the file ends; `received` counts the bytes that arrived, which
// stay in the buffer even when a later read fails. Returns 0, or the errno of the failed read.
int readFully(int fd, std::span<uint8_t> buffer, std::size_t& received);

}  // namespace efir
