#include "storage/Settings.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <system_error>
#include <utility>

#include "storage/ChannelFile.h"
#include "storage/ReplacementFile.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeinterlaceKey = "deinterlace";
constexpr std::string_view kKeepAspectKey = "keep-aspect-ratio";
constexpr std::string_view kShowChannelKey = "show-channel";

constexpr std::array<std::pair<Deinterlace, std::string_view>, 3> kModes{{
    {Deinterlace::None, "none"},
    {Deinterlace::LineDoubling, "line-doubling"},
    {Deinterlace::FieldBlend, "field-blend"},
}};

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void readYesNo(std::string_view value, bool& flag) {
    if (value == "yes") flag = true;
    if (value == "no") flag = false;
}

void readLine(std::string_view line, Settings& settings) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == kDeinterlaceKey) {
        for (const auto& [mode, name] : kModes)
            if (value == name) settings.deinterlace = mode;
    } else if (key == kKeepAspectKey) {
        readYesNo(value, settings.keepAspectRatio);
    } else if (key == kShowChannelKey) {
        readYesNo(value, settings.showChannel);
    }
}

[[noreturn]] void fail(int osError) {
    throw inOutErrorFor(osError);
}

}  // namespace

fs::path settingsFileBeside(const fs::path& channelFile) {
    if (channelFile.empty()) return {};
    return channelFile.parent_path() / "efir.conf";
}

Settings parseSettings(std::string_view text, Settings defaults) {
    Settings settings = defaults;
    while (!text.empty()) {
        const auto end = text.find('\n');
        readLine(text.substr(0, end), settings);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return settings;
}

std::string formatSettings(const Settings& settings) {
    std::string text;
    for (const auto& [mode, name] : kModes)
        if (mode == settings.deinterlace)
            text += std::string(kDeinterlaceKey) + "=" + std::string(name) + "\n";
    text += std::string(kKeepAspectKey) + "=" + (settings.keepAspectRatio ? "yes" : "no") + "\n";
    text += std::string(kShowChannelKey) + "=" + (settings.showChannel ? "yes" : "no") + "\n";
    return text;
}

Settings LoadSettings(const fs::path& file, Settings defaults) {
    std::error_code error;
    // Anything but a small regular file is not ours to read.
    if (file.empty() || !fs::is_regular_file(file, error) || fs::file_size(file, error) > 4096)
        return defaults;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return defaults;
    return parseSettings(text.str(), defaults);
}

void SaveSettings(const Settings& settings, const fs::path& file) {
    if (!file.is_absolute()) fail(EACCES);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) fail(error.value());
    const std::string text = formatSettings(settings);
    ReplacementFile replacement(file.parent_path(), file.filename().string());
    replacement.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    replacement.complete();
    replacement.replace(file);
}

}  // namespace efir
