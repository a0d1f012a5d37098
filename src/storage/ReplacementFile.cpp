#include "storage/ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/Errors.h"
#include "storage/FileAccess.h"
#include "storage/OsErrors.h"

namespace efir {

namespace {

// The letters of the unique part of a replacement file's name, and its length.
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLength = 6;

bool isReplacementName(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    return entry.size() == prefix.size() + kUniqueLength && entry.starts_with(prefix) &&
           entry.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

int lock(int fd, int operation) {
    int result;
    do result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// A regular file that no save holds locked; the lock is taken and kept while the descriptor is
// open.
bool isAbandoned(const FileDescriptor& fd) {
    struct stat info {};
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           lock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void writeWhole(int fd, std::span<const uint8_t> bytes) {
    ssize_t n;
    do n = ::write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) failWith(errno);
    if (static_cast<std::size_t>(n) < bytes.size()) throw EInOutError(kDiskFullCode);
}

void removeLeftoverReplacements(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (!isReplacementName(path.filename().native(), name)) continue;
        // Neither a link nor a FIFO holds the clean-up up; what cannot be opened stays.
        const FileDescriptor fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // Unlinked while locked: a save that has just created the file sees it gone once it
        // has the lock, and makes another.
        if (isAbandoned(fd)) ::unlink(path.c_str());
    }
}

ReplacementFile::ReplacementFile(const std::filesystem::path& folder, const std::string& name) {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string unique = "." + name + ".";
        for (std::size_t i = 0; i < kUniqueLength; ++i) unique += kLetters[pick(random)];
        path_ = folder / unique;
        // O_EXCL with 0644 gives the usual mode less the umask, without touching the
        // process-wide umask.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            if (errno != EEXIST) failWith(errno);
            continue;
        }
        // Another save's clean-up may have taken the file for a leftover between its creation
        // and the lock. A file system without locks leaves the file unguarded, as before locks.
        lock(fd_, LOCK_EX);
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && info.st_nlink > 0) return;
        ::close(std::exchange(fd_, -1));
    }
    failWith(EEXIST);
}

// Still open means it has not replaced its target.
ReplacementFile::~ReplacementFile() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

// Only root may give a file away (EPERM otherwise); the file then stays the user's own.
void ReplacementFile::takeOver(const struct stat& old) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && errno != EPERM) failWith(errno);
    // A file its owner may not read would fail every load after this save.
    if (::fchmod(fd_, (old.st_mode & 07777) | S_IRUSR) != 0) failWith(errno);
}

void ReplacementFile::complete() {
    if (::fsync(fd_) != 0) failWith(errno);
}

void ReplacementFile::replace(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) failWith(errno);
    // The lock goes only now that the name is gone. The contents are on the disk already, so a
    // failing close changes nothing.
    ::close(std::exchange(fd_, -1));
}

}  // namespace efir
