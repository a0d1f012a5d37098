#include "storage/ConfigLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <thread>

namespace efir {

namespace fs = std::filesystem;

namespace {

// FNV-1a, the same from one build and compiler to the next (std::hash is not), so that every
// efir gives a folder's socket the same name.
uint64_t stableHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037u;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return hash;
}

int openLockFile(const fs::path& file) {
    int fd = -1;
    do fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    // A file an earlier efir made for everyone to read: ours alone from now on.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

// The locked file is still the one at the path: its holder did not remove it meanwhile.
bool stillTheFolders(int fd, const fs::path& file) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::string configSocketName(const fs::path& configFolder) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(configFolder, error);
    if (error) canonical = fs::absolute(configFolder).lexically_normal();
    if (!canonical.has_filename()) canonical = canonical.parent_path();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(stableHash(canonical.native())));
    return std::string("efir-") + hex + ".sock";
}

ConfigLock::ConfigLock(const fs::path& configFolder, std::chrono::milliseconds patience) {
    if (configFolder.empty()) return;
    std::error_code ignored;  // a folder that cannot be made fails the open below
    fs::create_directories(configFolder, ignored);
    file_ = configFolder / "efir.lock";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    fd_ = openLockFile(file_);
    while (fd_ >= 0) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            if (stillTheFolders(fd_, file_)) {
                state_ = State::Held;
                return;
            }
            ::close(fd_);
            fd_ = openLockFile(file_);
            continue;
        }
        if (errno == EINTR) continue;
        // A file system without locks: no lock to be had at all.
        if (errno != EWOULDBLOCK) {
            ::close(fd_);
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            state_ = State::HeldElsewhere;
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    fd_ = -1;
    file_.clear();
}

void ConfigLock::release() {
    // Removed while still locked: one who waits takes the removed file's lock, sees it is no
    // longer the folder's, and takes the next one's.
    if (state_ == State::Held) ::unlink(file_.c_str());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    file_.clear();
    state_ = State::Unavailable;
}

ConfigLock::~ConfigLock() {
    release();
}

}  // namespace efir
