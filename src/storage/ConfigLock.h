#pragma once
// The lock that lets one efir at a time use a configuration folder, so that two never save
// over each other's CH.dat. It is an flock on efir.lock in the folder itself, so that every
// start on the folder finds it, whatever its environment (another runtime folder or none: su,
// ssh, cron), and the kernel frees it when its holder ends however it ends: a program that
// crashed keeps nobody out. The file is its owner's alone (0600), so no other user can hold it.
// The holder removes it when it ends; one that then takes the lock of the removed file sees
// that it is no longer the folder's, and takes the new one.

#include <chrono>
#include <filesystem>
#include <string>

namespace efir {

// efir-<hash of the folder's canonical path>.sock, the name of the raise socket of a folder's
// running efir in a runtime folder that several configuration folders share: one name for
// every spelling of a folder (links, "..", a trailing slash). Of a folder that does not exist
// yet, the part that exists is resolved.
std::string configSocketName(const std::filesystem::path& configFolder);

class ConfigLock {
  public:
    enum class State { Held, HeldElsewhere, Unavailable };

    // Takes the lock of configFolder (made when missing), trying again for up to `patience`
    // while another holds it (a program that is closing frees it). Unavailable: there is no
    // folder, or the file cannot be made or locked there.
    ConfigLock(const std::filesystem::path& configFolder, std::chrono::milliseconds patience);
    // Removes the file when held, then frees the lock.
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    State state() const { return state_; }
    // The lock file, held or not; empty when Unavailable.
    const std::filesystem::path& file() const { return file_; }
    // What the destructor does, for an end that runs no destructor; then Unavailable.
    void release();

  private:
    State state_ = State::Unavailable;
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace efir
