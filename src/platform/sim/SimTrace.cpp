#include "platform/sim/SimTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace efir::sim {

SimTrace::SimTrace(const std::string& path, bool inMemory) : inMemory_(inMemory), path_(path) {
    if (path.empty()) return;
    // Without blocking, for good: a FIFO nobody reads fails here instead of holding up the
    // start, and a pipe whose reader falls behind costs lines, never the GUI thread's time.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0644);
    if (fd_ < 0) problem_ = "Cannot write the trace file " + path + ": " + std::strerror(errno);
}

SimTrace::~SimTrace() {
    if (fd_ >= 0) ::close(fd_);
}

void SimTrace::line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (inMemory_) lines_.push_back(text);
    if (fd_ < 0) return;
    // One write a line, so a reader never sees half of one: a pipe takes a line this short
    // whole or not at all.
    const std::string whole = text + '\n';
    ssize_t n = 0;
    do n = ::write(fd_, whole.data(), whole.size());
    while (n < 0 && errno == EINTR);
    if (n < 0)
        lost(errno == EAGAIN ? "the pipe is full: its reader does not keep up"
                             : std::strerror(errno));
    else if (static_cast<std::size_t>(n) < whole.size())
        lost("a line was written only in part");
}

void SimTrace::lost(const std::string& why) {
    if (lossSaid_) return;
    lossSaid_ = true;
    std::fprintf(stderr, "efir: the trace %s lost lines: %s\n", path_.c_str(), why.c_str());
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
