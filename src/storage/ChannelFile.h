#pragma once
// Reading and writing CH.dat, the channel list and settings kept from one run to the next.

#include <filesystem>

#include "app/AppState.h"
#include "platform/Errors.h"

namespace efir {

struct ChannelFileLocation {
    std::filesystem::path file;  // where it is read and written
    std::filesystem::path
        fallback;  // CH.dat beside the executable, read only when `file` does not exist
    // Set when the last load failed on `file`: the next save keeps that file as CH.dat.bad
    // instead of destroying what it could not read.
    bool loadFailed = false;
};

// file: $XDG_CONFIG_HOME/efir/CH.dat when XDG_CONFIG_HOME is set and absolute, else
// $HOME/.config/efir/CH.dat (the account's home when HOME is not absolute); empty when there is
// no absolute home either. fallback: CH.dat in executableDir.
ChannelFileLocation defaultChannelFileLocation(const std::filesystem::path& executableDir);

// Fills Stored, ChannelTable and ChannelCount from the file; leaves them as they are when there
// is no file. Only a regular file is read. Throws EInOutError and then marks where.loadFailed
// when it was where.file that failed.
void LoadChannelFile(AppState& state, ChannelFileLocation& where);

// Writes Stored unchanged to where.file, replacing the old file only once the new one is complete
// and keeping its mode and owner. Only a regular file is ever replaced. Throws EInOutError; a
// successful save clears where.loadFailed.
void SaveChannelFile(const AppState& state, ChannelFileLocation& where);

// The error for an errno value.
EInOutError inOutErrorFor(int osError);

}  // namespace efir
