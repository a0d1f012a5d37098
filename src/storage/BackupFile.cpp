#include "storage/BackupFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/FileAccess.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

// "YYYYMMDD-hhmmss"
constexpr std::size_t kStampLength = 15;

// A year past 9999 makes a longer stamp, which then never counts as a dated copy's.
std::string stampOf(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The stamp and number (1 when it has none) that order a dated copy's name, after the
// "<name>.bad-" prefix; nothing for any other name.
using DatedKey = std::pair<std::string, unsigned long>;
std::optional<DatedKey> datedKey(std::string_view suffix) {
    if (suffix.size() < kStampLength || suffix[8] != '-' || !allDigits(suffix.substr(0, 8)) ||
        !allDigits(suffix.substr(9, 6)))
        return std::nullopt;
    DatedKey key{std::string(suffix.substr(0, kStampLength)), 1};
    const std::string_view number = suffix.substr(kStampLength);
    if (number.empty()) return key;
    if (number[0] != '-') return std::nullopt;
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data() + 1, last, key.second);
    if (error != std::errc() || end != last) return std::nullopt;
    return key;
}

// The first of "<backup>-<stamp>", "<backup>-<stamp>-2", ... that names nothing.
fs::path freeDatedName(const fs::path& backup, const std::string& stamp) {
    const std::string base = backup.native() + "-" + stamp;
    for (unsigned long number = 1;; ++number) {
        const fs::path name = number == 1 ? base : base + "-" + std::to_string(number);
        struct stat info {};
        if (::lstat(name.c_str(), &info) == 0) continue;
        if (errno != ENOENT) failWith(errno);
        return name;
    }
}

// Only files and links count: a folder that happens to have such a name is neither a copy nor
// removed. The copy just set aside always stays (its date is its file's last change, which may
// be older than any other copy's); the oldest of the others go.
void removeOldDatedCopies(const fs::path& backup, const fs::path& justSetAside) {
    const std::string prefix = backup.filename().native() + "-";
    std::vector<std::pair<DatedKey, fs::path>> copies;
    std::error_code error;
    for (fs::directory_iterator entry(backup.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (!name.starts_with(prefix) || entry->path() == justSetAside) continue;
        const auto key = datedKey(std::string_view(name).substr(prefix.size()));
        std::error_code ignored;
        const fs::file_type type = entry->symlink_status(ignored).type();
        if (key && (type == fs::file_type::regular || type == fs::file_type::symlink))
            copies.emplace_back(*key, entry->path());
    }
    const std::size_t others = kDatedBackups - 1;
    if (copies.size() <= others) return;
    std::ranges::sort(copies, std::greater{});
    for (auto old = copies.begin() + others; old != copies.end(); ++old)
        ::unlink(old->second.c_str());
}

}  // namespace

fs::path makeRoomForBackup(const fs::path& file) {
    const fs::path backup = file.native() + ".bad";
    struct stat info {};
    if (::lstat(backup.c_str(), &info) != 0) {
        if (errno == ENOENT) return backup;
        failWith(errno);
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) failWith(EACCES);
    const fs::path dated = freeDatedName(backup, stampOf(info.st_mtim.tv_sec));
    if (::rename(backup.c_str(), dated.c_str()) != 0) failWith(errno);
    removeOldDatedCopies(backup, dated);
    return backup;
}

}  // namespace efir
