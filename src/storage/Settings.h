#pragma once
// The picture and display settings efir keeps beside CH.dat in a small text file of key=value
// lines, apart from the fixed-size record.

#include <filesystem>
#include <string>
#include <string_view>

namespace efir {

enum class Deinterlace { None, LineDoubling, FieldBlend };

struct Settings {
    Deinterlace deinterlace = Deinterlace::FieldBlend;
    bool keepAspectRatio = false;
    bool showChannel = false;  // the position and channel over the picture after a change

    bool operator==(const Settings&) const = default;
};

// The settings file in the folder of the channel file; empty when that has no place.
std::filesystem::path settingsFileBeside(const std::filesystem::path& channelFile);

// Lines the reader does not know, and values it cannot read, leave the defaults in place.
Settings parseSettings(std::string_view text, Settings defaults);
std::string formatSettings(const Settings& settings);

// A missing or unreadable file gives the defaults.
Settings LoadSettings(const std::filesystem::path& file, Settings defaults);
// Replaces the file only once the new one is complete. Throws EInOutError.
void SaveSettings(const Settings& settings, const std::filesystem::path& file);

}  // namespace efir
