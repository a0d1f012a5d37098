#pragma once
// The simulated card's event trace: one line per event, kept in memory for tests and, with
// --sim-trace FILE, appended to a file and written at once. Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace efir::sim {

class SimTrace {
  public:
    SimTrace() = default;
    // Appends to path (none when empty), keeping the lines in memory too when asked.
    SimTrace(const std::string& path, bool inMemory);
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    // Never waits for the file: a line that cannot be written at once (a full pipe, a reader
    // gone, a full disk) is lost, and the first loss is said once on the standard error output.
    void line(const std::string& text);
    std::vector<std::string> lines() const;
    void clear();
    // Why the file could not be opened; empty when it was, or when none was asked for.
    const std::string& problem() const { return problem_; }

  private:
    void lost(const std::string& why);

    mutable std::mutex mutex_;
    bool inMemory_ = true;
    std::vector<std::string> lines_;
    std::string path_;
    int fd_ = -1;
    std::string problem_;
    bool lossSaid_ = false;
};

// Upper-case hex without 0x, zero-padded to digits.
std::string hex(uint32_t value, int digits);

}  // namespace efir::sim
