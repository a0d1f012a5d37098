#pragma once
// A file's new contents written beside it and put in its place only when complete, so a crash
// or a full disk never leaves a cut file behind. Failures throw EInOutError.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace efir {

// Writes all bytes in one write: one that comes back short is a full disk, whatever a retry
// would say.
void writeWhole(int fd, std::span<const uint8_t> bytes);

// A save that was cut off (a crash, a kill) leaves its replacement file behind; this clears the
// replacement files of `name` in the folder, touching no name a save would not have made and no
// file another save is still writing.
void removeLeftoverReplacements(const std::filesystem::path& folder, const std::string& name);

class ReplacementFile {
  public:
    // A new file ".<name>.XXXXXX" in the folder, locked until it has replaced its target, which
    // tells the clean-up of a save running beside this one that it is no leftover.
    ReplacementFile(const std::filesystem::path& folder, const std::string& name);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the file unless it has replaced its target.
    ~ReplacementFile();

    // Takes the old file's owner (where allowed) and mode, with the owner's read permission that
    // the next load needs.
    void takeOver(const struct stat& old);
    void write(std::span<const uint8_t> bytes) { writeWhole(fd_, bytes); }
    // Synced to the disk.
    void complete();
    // Renamed over the target.
    void replace(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
    int fd_ = -1;  // open, and locked, until the rename
};

}  // namespace efir
