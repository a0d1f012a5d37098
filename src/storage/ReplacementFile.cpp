#include "storage/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "storage/ChannelFile.h"

namespace efir {

namespace {

// The letters of the unique part of a replacement file's name, and its length.
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLength = 6;

[[noreturn]] void fail(int osError) {
    throw inOutErrorFor(osError);
}

}  // namespace

void writeWhole(int fd, std::span<const uint8_t> bytes) {
    ssize_t n;
    do n = ::write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) fail(errno);
    if (static_cast<std::size_t>(n) < bytes.size()) throw EInOutError(kDiskFullCode);
}

bool isReplacementName(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    return entry.size() == prefix.size() + kUniqueLength && entry.starts_with(prefix) &&
           entry.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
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
        if (fd_ >= 0) return;
        if (errno != EEXIST) fail(errno);
    }
    fail(EEXIST);
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
}

// Only root may give a file away (EPERM otherwise); the file then stays the user's own.
void ReplacementFile::takeOver(const struct stat& old) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && errno != EPERM) fail(errno);
    if (::fchmod(fd_, old.st_mode & 07777) != 0) fail(errno);
}

void ReplacementFile::complete() {
    if (::fsync(fd_) != 0) fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail(errno);
}

void ReplacementFile::replace(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno);
    committed_ = true;
}

}  // namespace efir
