#include "platform/sim/SimTrace.h"

#include <cstdint>

namespace efir::sim {

SimTrace::SimTrace(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

SimTrace::~SimTrace() {
    if (file_) std::fclose(file_);
}

void SimTrace::line(const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
    if (file_) {
        std::fputs(text.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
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
