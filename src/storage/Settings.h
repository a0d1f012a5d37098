#pragma once
// The picture and display settings efir keeps beside CH.dat in a small text file of key=value
// lines, apart from the fixed-size record. The file is the user's too: efir changes only the
// values of its own keys in it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Recorder.h"
#include "platform/TvSoundModes.h"

namespace efir {

enum class Deinterlace { None, LineDoubling, FieldBlend };

// The language of the windows' texts: Russian, the program's own, or English from its
// translation. In the file: "language=ru" or "language=en".
enum class Language { Russian, English };

// A radio station the user stored: its frequency and the name its menu item shows.
struct StoredStation {
    int32_t frequency;  // 10 kHz units
    std::string name;
    bool operator==(const StoredStation&) const = default;
};

struct Settings {
    Deinterlace deinterlace = Deinterlace::FieldBlend;
    bool keepAspectRatio = false;
    bool showChannel = false;  // the position and channel over the picture after a change
    RecordFormat recordFormat = RecordFormat::Compact;
    // The sound the user chose for a TV channel, by channel number.
    std::map<int32_t, TvSoundMode> tvSound{};
    // In frequency order, one per frequency. In the file: "8830 RETRO FM;10660 RECORD" (a ';'
    // in a name is written as a blank).
    std::vector<StoredStation> radioStations;
    Language language = Language::Russian;
    // The cards (by Backends' cardKey) whose first-start hint the user has seen in a box. In the
    // file: "vivid (platform:vivid-000);Hauppauge (PCI:0000:03:00.0)" (a ';' as a blank).
    std::vector<std::string> hintShownFor;

    bool operator==(const Settings&) const = default;
};

// The settings file in the folder of the channel file; empty when that has no place.
std::filesystem::path settingsFileBeside(const std::filesystem::path& channelFile);

// Lines the reader does not know, and values it cannot read, leave the defaults in place.
Settings parseSettings(std::string_view text, Settings defaults);
// The text with the settings in it: each line of one of efir's keys gets the setting's value,
// every other line stays as it is, byte for byte, and a key the text lacks is added at its end
// unless its value is empty.
// (unless its value is empty: an empty list of stations).
std::string mergeSettings(std::string_view text, const Settings& settings);

// A missing or unreadable file, or one over 64 KiB, gives the defaults.
Settings LoadSettings(const std::filesystem::path& file, Settings defaults);
// Merges the settings into the file as it is now, saved as CH.dat is (see saveFile): a file
// that cannot be read is kept as efir.conf.bad. Throws EInOutError.
void SaveSettings(const Settings& settings, const std::filesystem::path& file);

}  // namespace efir
