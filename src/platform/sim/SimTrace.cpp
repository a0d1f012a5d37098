#include "platform/sim/SimTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace efir::sim {

SimTrace::SimTrace(const std::string& path, bool inMemory) : inMemory_(inMemory) {
    if (path.empty()) return;
    // Opened without blocking, so that a FIFO nobody reads fails here instead of holding up
    // the start; writes then block as usual.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0644);
    if (fd_ < 0) {
        problem_ = "Cannot write the trace file " + path + ": " + std::strerror(errno);
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

SimTrace::~SimTrace() {
    if (fd_ >= 0) ::close(fd_);
}

void SimTrace::line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (inMemory_) lines_.push_back(text);
    if (fd_ >= 0) {
        // One write a line, so a reader never sees half of one.
        const std::string whole = text + '\n';
        for (std::size_t done = 0; done < whole.size();) {
            const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a trace that cannot be written is not worth stopping the card
            done += static_cast<std::size_t>(n);
        }
    }
}

std::vector<std::string> SimTrace::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void SimTrace::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::string hex(uint32_t value, int digits) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out(digits, '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
    return out;
}

}  // namespace efir::sim
