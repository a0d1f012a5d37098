/*
 * Builds a file name from a local time and a label, then creates a new file under it, trying
 * numbered variants until one is free. The caller gets an open descriptor together with the path
 * that was really used, which may carry a number. A FileLinkWatch can then be asked during the
 * writing whether the file still has a name.
 */
#include "storage/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/Errors.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

// More numbered names than anyone records in one second; past them something else is wrong.
constexpr int kMostNumberedNames = 1000;

bool keeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::string reason(int osError) {
    return std::system_category().message(osError);
}

}  // namespace

std::string recordingLabel(std::string_view text) {
    std::string label;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The lead byte has already given the one "_", so a two-byte letter followed by "1"
        // becomes "_1".
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 sequence
        label += keeps(byte) ? c : '_';
    }
    return label;
}

std::string recordingBaseName(const std::tm& local, std::string_view label) {
    char stamp[96];
    // tm_year counts from 1900 and tm_mon from 0: 125 and 0 print as 2025-01.
    std::snprintf(stamp, sizeof stamp, "efir-%04d-%02d-%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(stamp) + "-" + std::string(label);
}

RecordingFile createRecordingFile(const fs::path& folder, const std::string& baseName,
                                  std::string_view extension) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw Error("cannot make the folder " + folder.string() + ": " +
                    (error ? error.message() : reason(ENOTDIR)));
    // The first try has no number, so the suffixes run from -2 to -1000. O_EXCL makes the check
    // and the creation one step, so two recordings started in the same second cannot get the same
    // file.
    for (int number = 1; number <= kMostNumberedNames; ++number) {
        std::string name = baseName;
        if (number > 1) name.append(1, '-').append(std::to_string(number));
        const fs::path path = folder / name.append(extension);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {fd, path};
        if (errno != EEXIST) throw Error("cannot create " + path.string() + ": " + reason(errno));
    }
    throw Error("cannot create " + (folder / baseName).string() + ": " + reason(EEXIST));
}

FileLinkWatch::FileLinkWatch(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

FileLinkWatch::~FileLinkWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileLinkWatch::linked() const {
    struct stat info {};
    // The link count drops to 0 when the last name is removed.
    return fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_nlink > 0;
}

}  // namespace efir
