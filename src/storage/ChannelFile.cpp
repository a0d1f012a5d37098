#include "storage/ChannelFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Errors.h"
#include "storage/FileAccess.h"
#include "storage/OsErrors.h"
#include "storage/ReplacementFile.h"
#include "storage/SafeSave.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

constexpr int kReadBeyondEnd = 100;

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

void loadFrom(ChannelFileRecord& stored, const fs::path& source) {
    // Read-only, so that a CH.dat the user may not write still loads.
    FileDescriptor fd = openRegularFile(source, O_RDONLY);

    // A short read leaves the bytes past what arrived as Stored held them.
    ChannelFileBytes bytes = encodeChannelFile(stored);
    std::size_t received = 0;
    const int readError = readFully(fd.get(), bytes, received);
    stored = decodeChannelFile(bytes);
    if (readError != 0) failWith(readError);
    if (received < bytes.size()) throw EInOutError(kReadBeyondEnd);
}

}  // namespace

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
    const SaveTarget target = findSaveTarget(where.file);
    // A file of another size is not one efir wrote, so the record does not cut it.
    const bool keepOld =
        where.loadFailed || (target.exists && target.info.st_size != off_t{kChannelFileSize});
    const ChannelFileBytes bytes = encodeChannelFile(stored);
    saveFile(where.file, target, bytes, keepOld);
    where.loadFailed = false;
}

}  // namespace efir
