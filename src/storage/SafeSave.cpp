#include "storage/SafeSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "storage/BackupFile.h"
#include "storage/FileAccess.h"
#include "storage/ReplacementFile.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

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
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) failWith(errno);
    if (::fsync(fd.get()) != 0) failWith(errno);
    if (fd.close() != 0) failWith(errno);
}

}  // namespace

// A link is followed, so a file the user keeps elsewhere (for example in a folder of dotfiles)
// is updated where it lives and the link stays. A dangling link is followed too: its target is
// created, so the link the user made still leads to the settings.
SaveTarget findSaveTarget(const fs::path& file) {
    // Never relative to the working folder, which is wherever the program happened to start.
    if (!file.is_absolute()) failWith(EACCES);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) failWith(error.value());

    SaveTarget target{file};
    for (int hops = 0;; ++hops) {
        if (::lstat(target.path.c_str(), &target.info) != 0) {
            if (errno != ENOENT) failWith(target.throughLink ? EACCES : errno);
            break;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.exists = true;
            break;
        }
        const fs::path next = fs::read_symlink(target.path, error);
        if (error || hops == 40) failWith(EACCES);
        target.path = next.is_absolute() ? next : target.path.parent_path() / next;
        target.throughLink = true;
    }
    if (!target.path.has_filename()) failWith(EACCES);
    if (target.exists) {
        if (!S_ISREG(target.info.st_mode)) failWith(EACCES);
        if (::access(target.path.c_str(), W_OK) != 0) failWith(errno);
    }
    return target;
}

void saveFile(const fs::path& file, const SaveTarget& target, std::span<const uint8_t> bytes,
              bool keepOld) {
    keepOld = keepOld && target.exists;
    // What is kept is what stands at the file's place, a link included.
    const fs::path& place = keepOld ? file : target.path;
    const fs::path folder = place.parent_path();
    const std::string name = place.filename().string();

    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        // A file to keep cannot be kept beside itself, so it is not overwritten either.
        if (!target.exists || keepOld) failWith(EACCES);
        rewriteInPlace(target.path, bytes);
        return;
    }
    const fs::path backup = keepOld ? makeRoomForBackup(place) : fs::path();
    removeLeftoverReplacements(folder, name);
    ReplacementFile replacement(folder, name);
    // A link kept aside leaves a new file of the user's own in its place.
    if (target.exists && place == target.path) replacement.takeOver(target.info);
    replacement.write(bytes);
    replacement.complete();
    if (keepOld && ::rename(place.c_str(), backup.c_str()) != 0) failWith(errno);
    replacement.replace(place);
    syncFolder(folder);
    if (keepOld && target.throughLink) {
        std::error_code error;
        fs::path shown = fs::weakly_canonical(target.path, error);
        if (error) shown = target.path;
        std::fprintf(stderr,
                     "efir: %s pointed to %s, which could not be read whole; the link is kept as "
                     "%s and a new %s written\n",
                     name.c_str(), shown.c_str(), backup.filename().c_str(), name.c_str());
    }
}

}  // namespace efir
