#include "storage/ChannelFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "storage/ReplacementFile.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

constexpr int kReadBeyondEnd = 100;

[[noreturn]] void fail(int osError) {
    throw inOutErrorFor(osError);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes it now, so that a failing close can be reported.
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute())
        return home;
    if (const passwd* user = ::getpwuid(::getuid());
        user != nullptr && fs::path(user->pw_dir).is_absolute())
        return user->pw_dir;
    return {};
}

// A directory of that name is not the file, and neither is a link that points nowhere.
bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Opened without blocking, so that a FIFO or a device of that name cannot hold up the caller;
// anything but a regular file is refused.
FileDescriptor openRegularFile(const fs::path& path, int access) {
    FileDescriptor fd(::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) fail(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno);
    if (!S_ISREG(info.st_mode)) fail(EACCES);
    return fd;
}

// Reads until the buffer is full or the file ends; `received` counts the bytes that arrived, which
// stay in the buffer even when a later read fails. Returns 0, or the errno of the failed read.
int readFully(int fd, std::span<uint8_t> buffer, std::size_t& received) {
    received = 0;
    while (received < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + received, buffer.size() - received);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        received += static_cast<std::size_t>(n);
    }
    return 0;
}

void loadFrom(ChannelFileRecord& stored, const fs::path& source) {
    // Read-only, so that a CH.dat the user may not write still loads.
    FileDescriptor fd = openRegularFile(source, O_RDONLY);

    // A short read leaves the bytes past what arrived as Stored held them.
    ChannelFileBytes bytes = encodeChannelFile(stored);
    std::size_t received = 0;
    const int readError = readFully(fd.get(), bytes, received);
    stored = decodeChannelFile(bytes);
    if (readError != 0) fail(readError);
    if (received < bytes.size()) throw EInOutError(kReadBeyondEnd);
}

// The file a save writes, after following any links at the file's place.
struct SaveTarget {
    fs::path path;
    bool exists = false;
    bool throughLink = false;
    struct stat info {};  // of the existing file
};

// A link is followed, so a CH.dat the user keeps elsewhere (for example in a folder of dotfiles)
// is updated where it lives and the link stays. A dangling link is followed too: its target is
// created, so the link the user made still leads to the settings.
SaveTarget saveTarget(const fs::path& file) {
    SaveTarget target{file};
    for (int hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &target.info) != 0) {
            if (errno != ENOENT) fail(target.throughLink ? EACCES : errno);
            break;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.exists = true;
            break;
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(target.path, error);
        if (error || hops == 40) fail(EACCES);
        target.path = next.is_absolute() ? next : target.path.parent_path() / next;
        target.throughLink = true;
    }
    if (!target.path.has_filename()) fail(EACCES);
    return target;
}

// A save that was cut off (a crash, a kill) leaves its replacement file behind; the next save
// clears them, touching no name it would not have made itself.
void removeLeftovers(const fs::path& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (isReplacementName(entry->path().filename().native(), name))
            ::unlink(entry->path().c_str());
}

// Makes the rename itself durable. The new file is already in place when this runs, so a folder
// that cannot be synced (some file systems refuse) does not turn the save into a failure.
void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// A folder that takes no new file while the file itself may be written: rewriting the file where
// it is stays the only way the save can succeed (and the program can close). Only here can a crash
// during the save leave a cut file.
void rewriteInPlace(const fs::path& file, std::span<const uint8_t> bytes) {
    FileDescriptor fd = openRegularFile(file, O_WRONLY);
    writeWhole(fd.get(), bytes);
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) fail(errno);
    if (::fsync(fd.get()) != 0) fail(errno);
    if (fd.close() != 0) fail(errno);
}

}  // namespace

EInOutError inOutErrorFor(int osError) {
    switch (osError) {
        case ENOENT:
            return EInOutError(2);
        case ENOTDIR:
            return EInOutError(3);
        case EMFILE:
        case ENFILE:
            return EInOutError(4);
        case EACCES:
        case EPERM:
        case EROFS:
            return EInOutError(5);
        case ENOSPC:
            return EInOutError(kDiskFullCode);
        default:
            return EInOutError::fromOsError(osError);
    }
}

ChannelFileLocation defaultChannelFileLocation(const fs::path& executableDir) {
    fs::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && fs::path(xdg).is_absolute())
        config = xdg;
    else if (const fs::path home = homeFolder(); !home.empty())
        config = home / ".config";
    return {config.empty() ? fs::path() : config / "efir" / "CH.dat", executableDir / "CH.dat"};
}

bool LoadChannelFile(ChannelFileRecord& stored, ChannelFileLocation& where) {
    where.loadFailed = false;
    if (fileExists(where.file)) {
        try {
            loadFrom(stored, where.file);
        } catch (const EInOutError&) {
            where.loadFailed = true;
            throw;
        }
        return true;
    }
    if (!fileExists(where.fallback)) return false;
    loadFrom(stored, where.fallback);
    return true;
}

void SaveChannelFile(const ChannelFileRecord& stored, ChannelFileLocation& where) {
    // Never relative to the working folder, which is wherever the program happened to start.
    if (!where.file.is_absolute()) fail(EACCES);
    std::error_code error;
    fs::create_directories(where.file.parent_path(), error);
    if (error) fail(error.value());

    const SaveTarget target = saveTarget(where.file);
    const fs::path folder = target.path.parent_path();
    const std::string name = target.path.filename().string();
    if (target.exists) {
        if (!S_ISREG(target.info.st_mode)) fail(EACCES);
        if (::access(target.path.c_str(), W_OK) != 0) fail(errno);
    } else if (target.throughLink && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        fail(EACCES);
    }
    const ChannelFileBytes bytes = encodeChannelFile(stored);

    if (target.exists && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        // The file that could not be read cannot be kept beside itself, so it is not overwritten.
        if (where.loadFailed) fail(EACCES);
        rewriteInPlace(target.path, bytes);
    } else {
        removeLeftovers(folder, name);
        ReplacementFile replacement(folder, name);
        if (target.exists) replacement.takeOver(target.info);
        replacement.write(bytes);
        replacement.complete();
        if (where.loadFailed && target.exists) {
            const fs::path bad = folder / (name + ".bad");
            if (::rename(target.path.c_str(), bad.c_str()) != 0) fail(errno);
        }
        replacement.replace(target.path);
        syncFolder(folder);
    }
    where.loadFailed = false;
}

}  // namespace efir
