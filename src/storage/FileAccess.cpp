/*
 * Wraps a system descriptor so that it is closed with its owner, opens regular files and reads
 * them into a caller's buffer. Opening turns a failed call's errno into an exception, while
 * reading and closing return a result the caller has to check.
 */
#include "storage/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/OsErrors.h"

namespace efir {

void failWith(int osError) {
    throw inOutErrorFor(osError);
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close() {
    // The member is already -1 when the system call runs, so the destructor cannot close the same
    // number again, even after a failed close.
    return ::close(std::exchange(fd_, -1));
}

FileDescriptor openRegularFile(const std::filesystem::path& path, int access) {
    FileDescriptor fd(::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) failWith(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) failWith(errno);
    if (!S_ISREG(info.st_mode)) failWith(EACCES);
    return fd;
}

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

}  // namespace efir
