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
};

// file: $XDG_CONFIG_HOME/efir/CH.dat when XDG_CONFIG_HOME is set and absolute, else
// $HOME/.config/efir/CH.dat; fallback: CH.dat in executableDir.
ChannelFileLocation defaultChannelFileLocation(const std::filesystem::path& executableDir);

// Fills Stored, ChannelTable and ChannelCount from the file; leaves them as they are when there
// is no file. Throws EInOutError.
void LoadChannelFile(AppState& state, const ChannelFileLocation& where);

// Writes Stored unchanged to where.file, replacing the old file only once the new one is complete.
// Throws EInOutError.
void SaveChannelFile(const AppState& state, const ChannelFileLocation& where);

// The error for an errno value.
EInOutError inOutErrorFor(int osError);

}  // namespace efir
