#pragma once
// The simulated card's event trace: one line per event, kept in memory for tests and, with
// --sim-trace FILE, appended to a file and flushed at once. Thread-safe.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace efir::sim {

class SimTrace {
  public:
    SimTrace() = default;
    explicit SimTrace(const std::string& path);  // appends to path; empty: memory only
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    void line(const std::string& text);
    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::FILE* file_ = nullptr;
};

// Upper-case hex without 0x, zero-padded to digits.
std::string hex(uint32_t value, int digits);

}  // namespace efir::sim
