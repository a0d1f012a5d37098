#include "storage/ChannelFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <system_error>

#include "platform/Errors.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

constexpr int kReadBeyondEnd = 100;
constexpr int kDiskFull = 101;

[[noreturn]] void fail(int osError) {
    throw inOutErrorFor(osError);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr) return user->pw_dir;
    return {};
}

// A directory of that name is not the file, and neither is a link that points nowhere.
bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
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

// A link standing at the file's place is followed, so a CH.dat the user keeps elsewhere (for
// example in a folder of dotfiles) is updated where it lives and the link stays. A dangling link
// is replaced by the new file, as the load treated it as no file at all.
fs::path saveTarget(const fs::path& file) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
    fs::path target = fs::canonical(file, error);
    return error ? file : target;
}

// The new contents go to a file of its own beside the old one and replace it only when complete,
// so a crash or a full disk never leaves a cut CH.dat behind.
class ReplacementFile {
  public:
    ReplacementFile(const fs::path& folder, const std::string& name) {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string unique = "." + name + ".";
            for (int i = 0; i < 6; ++i) unique += kLetters[pick(random)];
            path_ = folder / unique;
            // O_EXCL with 0644 gives the usual mode less the umask, without touching the
            // process-wide umask.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd_ >= 0) return;
            if (errno != EEXIST) fail(errno);
        }
        fail(EEXIST);
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }

    void write(std::span<const uint8_t> bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(errno);
            if (n == 0) throw EInOutError(kDiskFull);
            written += static_cast<std::size_t>(n);
        }
    }

    void replace(const fs::path& target) {
        if (::fsync(fd_) != 0) fail(errno);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail(errno);
        if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno);
        committed_ = true;
    }

  private:
    fs::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

// Makes the rename itself durable. The new file is already in place when this runs, so a folder
// that cannot be synced (some file systems refuse) does not turn the save into a failure.
void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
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
            return EInOutError(kDiskFull);
        default:
            return EInOutError::fromOsError(osError);
    }
}

ChannelFileLocation defaultChannelFileLocation(const fs::path& executableDir) {
    fs::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && fs::path(xdg).is_absolute())
        config = xdg;
    else
        config = homeFolder() / ".config";
    return {config / "efir" / "CH.dat", executableDir / "CH.dat"};
}

void LoadChannelFile(AppState& state, const ChannelFileLocation& where) {
    const fs::path* source = nullptr;
    if (fileExists(where.file))
        source = &where.file;
    else if (fileExists(where.fallback))
        source = &where.fallback;
    if (source == nullptr) return;

    // Read-only, so that a CH.dat the user may not write still loads.
    FileDescriptor fd(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(errno);

    // A short read leaves the bytes past what arrived as Stored held them.
    ChannelFileBytes bytes = encodeChannelFile(state.Stored);
    std::size_t received = 0;
    const int readError = readFully(fd.get(), bytes, received);
    state.Stored = decodeChannelFile(bytes);
    if (readError != 0) fail(readError);
    if (received < bytes.size()) throw EInOutError(kReadBeyondEnd);

    std::copy(state.Stored.Channels.begin(), state.Stored.Channels.end(),
              state.ChannelTable.begin());
    recountChannels(state);
}

void SaveChannelFile(const AppState& state, const ChannelFileLocation& where) {
    const fs::path target = saveTarget(where.file);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) fail(error.value());

    const ChannelFileBytes bytes = encodeChannelFile(state.Stored);
    ReplacementFile replacement(folder, target.filename().string());
    replacement.write(bytes);
    replacement.replace(target);
    syncFolder(folder);
}

}  // namespace efir
