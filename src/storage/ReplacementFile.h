#pragma once
// A file's new contents written beside it and put in its place only when complete, so a crash
// or a full disk never leaves a cut file behind. Failures throw EInOutError.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace efir {

// The code of "Disk full": fewer bytes written than asked.
inline constexpr int kDiskFullCode = 101;

// Writes all bytes in one write: one that comes back short is a full disk, whatever a retry
// would say.
void writeWhole(int fd, std::span<const uint8_t> bytes);

// Whether a folder entry is a replacement file that a save of `name` would have made.
bool isReplacementName(std::string_view entry, const std::string& name);

class ReplacementFile {
  public:
    // A new file ".<name>.XXXXXX" in the folder.
    ReplacementFile(const std::filesystem::path& folder, const std::string& name);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the file unless it has replaced its target.
    ~ReplacementFile();

    // Takes the old file's owner (where allowed) and mode.
    void takeOver(const struct stat& old);
    void write(std::span<const uint8_t> bytes) { writeWhole(fd_, bytes); }
    // Synced to the disk and closed.
    void complete();
    // Renamed over the target.
    void replace(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace efir
