#pragma once
// Reading and writing CH.dat, the channel list and settings kept from one run to the next.

#include <filesystem>

#include "platform/Errors.h"
#include "storage/ChannelFileRecord.h"

namespace efir {

struct ChannelFileLocation {
    std::filesystem::path file;  // where it is read and written
    std::filesystem::path
        fallback;  // CH.dat beside the executable, read only when `file` does not exist
    // Set when the last load failed on `file`: the next save keeps that file as CH.dat.bad
    // (see BackupFile.h) instead of destroying what it could not read.
    bool loadFailed = false;
};

// file: $XDG_CONFIG_HOME/efir/CH.dat when XDG_CONFIG_HOME is set and absolute, else
// $HOME/.config/efir/CH.dat (the account's home when HOME is not absolute); empty when there is
// no absolute home either. fallback: CH.dat in executableDir.
ChannelFileLocation defaultChannelFileLocation(const std::filesystem::path& executableDir);

// Reads the record from the file; returns false and leaves it as it is when there is no file.
// Only a regular file is read. Throws EInOutError, leaving in the record what the read
// delivered, and then marks where.loadFailed when it was where.file that failed.
bool LoadChannelFile(ChannelFileRecord& stored, ChannelFileLocation& where);

// Writes the record unchanged to where.file, replacing the old file only once the new one is
// complete and keeping its mode (readable by its owner) and owner. Only a regular file the user
// may write is ever replaced. A file that failed to load, or of another size than the record, is
// kept as CH.dat.bad; when CH.dat is a link, the link is (see saveFile). Throws EInOutError; a
// successful save clears where.loadFailed.
void SaveChannelFile(const ChannelFileRecord& stored, ChannelFileLocation& where);

}  // namespace efir
