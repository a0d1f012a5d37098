#pragma once
// Files a save could not use are kept beside the new one instead of being overwritten: the newest
// as "<name>.bad", the ones before it as "<name>.bad-YYYYMMDD-hhmmss" after their last change
// (local time), "-2", "-3"... added when that name is taken.

#include <cstddef>
#include <filesystem>

namespace efir {

// How many dated copies stay, the one a save has just set aside among them whatever its date;
// the oldest of the others are removed.
inline constexpr std::size_t kDatedBackups = 5;

// Frees "<file>.bad" for a new copy and returns it. A copy already there gets its dated name.
// Only what a save could have left there (a regular file or a link) is moved: anything else
// throws EInOutError.
std::filesystem::path makeRoomForBackup(const std::filesystem::path& file);

}  // namespace efir
