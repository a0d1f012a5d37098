#include "storage/ConfigLock.h"

#include <fcntl.h>
#include <sys/file.h>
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
// efir gives a folder's lock the same name.
uint64_t stableHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037u;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return hash;
}

int openLockFile(const fs::path& file) {
    int fd = -1;
    do fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string configLockName(const fs::path& configFolder) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(configFolder, error);
    if (error) canonical = fs::absolute(configFolder).lexically_normal();
    if (!canonical.has_filename()) canonical = canonical.parent_path();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(stableHash(canonical.native())));
    return std::string("efir-") + hex + ".lock";
}

ConfigLock::ConfigLock(const fs::path& configFolder, const fs::path& runtimeDir,
                       std::chrono::milliseconds patience) {
    if (configFolder.empty()) return;
    const std::string name = configLockName(configFolder);
    if (runtimeDir.is_absolute()) {
        file_ = runtimeDir / name;
        fd_ = openLockFile(file_);
    }
    if (fd_ < 0) {
        std::error_code ignored;  // a folder that cannot be made fails the open below
        fs::create_directories(configFolder, ignored);
        file_ = configFolder / name;
        fd_ = openLockFile(file_);
    }
    if (fd_ < 0) {
        file_.clear();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks: no lock to be had at all.
        if (errno != EWOULDBLOCK) {
            ::close(fd_);
            fd_ = -1;
            file_.clear();
            return;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            state_ = State::HeldElsewhere;
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    state_ = State::Held;
}

ConfigLock::~ConfigLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace efir
