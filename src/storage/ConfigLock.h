#pragma once
// The lock that lets one efir at a time use a configuration folder, so that two never save
// over each other's CH.dat. It is an flock, which the kernel frees when its holder ends however
// it ends: a program that crashed keeps nobody out. The lock file stays, as lock files must: one
// removed while another program waits on it would let a third take a second lock.

#include <chrono>
#include <filesystem>
#include <string>

namespace efir {

// efir-<hash of the folder's canonical path>.lock, one name for every spelling of a folder
// (links, "..", a trailing slash). Of a folder that does not exist yet, the part that exists is
// resolved.
std::string configLockName(const std::filesystem::path& configFolder);

class ConfigLock {
  public:
    enum class State { Held, HeldElsewhere, Unavailable };

    // Takes the lock of configFolder, trying again for up to `patience` while another holds it
    // (a program that is closing frees it). The file lies in runtimeDir when that is an absolute
    // path where it can be made, else in configFolder, made when missing. Unavailable: there is
    // no folder, or no place where the file can be made or locked.
    ConfigLock(const std::filesystem::path& configFolder, const std::filesystem::path& runtimeDir,
               std::chrono::milliseconds patience);
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    State state() const { return state_; }
    // The lock file, held or not; empty when Unavailable.
    const std::filesystem::path& file() const { return file_; }

  private:
    State state_ = State::Unavailable;
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace efir
