#pragma once
// The save both of efir's files go through: links at the file's place are followed, the old
// file's owner and mode are kept, a file that cannot be used is kept as a backup, and the new
// contents take the old file's place only once complete. Failures throw EInOutError.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>

namespace efir {

// The file a save writes, after following any links at the file's place.
struct SaveTarget {
    std::filesystem::path path;
    bool exists = false;
    bool throughLink = false;
    struct stat info {};  // of the existing file
};

// Makes the folders of `file`, which must be absolute, and finds what the save writes. Only a
// regular file the user may write, or nothing, may be there.
SaveTarget findSaveTarget(const std::filesystem::path& file);

// Puts `bytes` in place of the target. keepOld: the existing file is not to be overwritten (it
// could not be read, or efir did not write it) and is kept as "<name>.bad" (see BackupFile.h).
// When a link stands at the file's place, the link is what is kept, and a new regular file takes
// its place: the file it points to is never renamed or rewritten, and a line on the standard
// error output says what happened.
void saveFile(const std::filesystem::path& file, const SaveTarget& target,
              std::span<const uint8_t> bytes, bool keepOld);

}  // namespace efir
