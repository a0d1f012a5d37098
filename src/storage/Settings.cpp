/*
 * Reads settings from a text file of key=value lines and writes them back without disturbing what
 * else the file holds. Loading starts from the caller's defaults and lets each readable line
 * replace one field, so a missing file or a bad value leaves the default standing. Saving reads
 * the current file again, puts the new values into its existing lines, appends the keys it lacks
 * and hands the whole text to saveFile. The reading and writing helpers come in pairs that must
 * agree on names and separators, or a saved value would not load again.
 */
#include "storage/Settings.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "storage/FileAccess.h"
#include "storage/SafeSave.h"

namespace efir {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeinterlaceKey = "deinterlace";
constexpr std::string_view kKeepAspectKey = "keep-aspect-ratio";
constexpr std::string_view kShowChannelKey = "show-channel";
constexpr std::string_view kRecordFormatKey = "record-format";
// "tv-sound=21:stereo 27:lang2": channel number and mode, one pair per channel.
constexpr std::string_view kTvSoundKey = "tv-sound";
constexpr std::string_view kRadioStationsKey = "radio-stations";
constexpr std::string_view kLanguageKey = "language";
constexpr std::string_view kHintShownForKey = "hint-shown-for";

// This table and the next two serve both ways: readLine looks a name up, valuesOf a value. An
// enumerator without a row would be saved as an empty value, and a renamed one would no longer
// match the lines already in users' files.
constexpr std::array<std::pair<Deinterlace, std::string_view>, 3> kModes{{
    {Deinterlace::None, "none"},
    {Deinterlace::LineDoubling, "line-doubling"},
    {Deinterlace::FieldBlend, "field-blend"},
}};

constexpr std::array<std::pair<RecordFormat, std::string_view>, 2> kRecordFormats{{
    {RecordFormat::Compact, "compact"},
    {RecordFormat::Archive, "archive"},
}};

constexpr std::array<std::pair<Language, std::string_view>, 2> kLanguages{{
    {Language::Russian, "ru"},
    {Language::English, "en"},
}};

// No name here may contain a space, because readTvSound splits the pairs at spaces.
constexpr std::array<std::pair<TvSoundMode, std::string_view>, 5> kTvSoundModeNames{{
    {TvSoundMode::Mono, "mono"},
    {TvSoundMode::Stereo, "stereo"},
    {TvSoundMode::Lang1, "lang1"},
    {TvSoundMode::Lang2, "lang2"},
    {TvSoundMode::Lang1Lang2, "lang1+2"},
}};

// The CR is among the blanks so that a file with CRLF line ends reads the same: lines are split at
// the newline only, which leaves the CR at the end of the value.
constexpr std::string_view kBlanks = " \t\r";
// What some editors put before the first line of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The largest settings file that is read; a larger one is no settings file.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// The result is a view into the caller's text, valid only as long as that text. A text of nothing
// but blanks gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Any other word, "Yes" or "1" included, leaves the flag as it was, which is how the default
// survives a mistyped value.
void readYesNo(std::string_view value, bool& flag) {
    if (value == "yes") flag = true;
    if (value == "no") flag = false;
}

std::string_view yesNo(bool flag) {
    return flag ? "yes" : "no";
}

// A pair that cannot be read is left out; the others stand.
std::map<int32_t, TvSoundMode> readTvSound(std::string_view value) {
    std::map<int32_t, TvSoundMode> choices;
    while (!value.empty()) {
        const auto end = value.find(' ');
        const std::string_view pair = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        const auto colon = pair.find(':');
        // Two spaces in a row give an empty pair, which has no colon and is passed over here.
        if (colon == std::string_view::npos) continue;
        int32_t channel = 0;
        const auto [stop, error] = std::from_chars(pair.data(), pair.data() + colon, channel);
        // The number must reach right up to the colon: "21x:stereo" stops at the x and is dropped,
        // as are an empty number, one too large for 32 bits, zero and a negative one. When a
        // channel is listed twice, the later pair with a known mode wins.
        if (error != std::errc() || stop != pair.data() + colon || channel <= 0) continue;
        for (const auto& [mode, name] : kTvSoundModeNames)
            if (pair.substr(colon + 1) == name) choices[channel] = mode;
    }
    return choices;
}

std::string tvSoundValue(const std::map<int32_t, TvSoundMode>& choices) {
    std::string value;
    // The map runs in channel order, so the same choices give the same text whatever order they
    // were made in.
    for (const auto& [channel, mode] : choices) {
        if (!value.empty()) value += ' ';
        value += std::to_string(channel) + ':';
        for (const auto& [each, name] : kTvSoundModeNames)
            if (each == mode) value += name;
    }
    return value;
}

// Stations with a frequency in the radio's range and a name; sorted, the first of a frequency
// kept.
std::vector<StoredStation> readStations(std::string_view value) {
    std::vector<StoredStation> stations;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string_view item = trim(value.substr(0, end));
        // Without a blank the whole item counts as the frequency. The limit to the item's size
        // matters, since substr would throw on npos; the name is then empty and the item is
        // dropped.
        const auto blank = std::min(item.find(' '), item.size());
        int32_t frequency = 0;
        const auto [stop, error] = std::from_chars(item.data(), item.data() + blank, frequency);
        // Only the first blank separates, so a name may contain spaces: "9000 Radio One" gives
        // 9000 and "Radio One".
        const std::string_view name = trim(item.substr(blank));
        if (error == std::errc() && stop == item.data() + blank && frequency >= 6400 &&
            frequency <= 80000 && !name.empty())
            stations.push_back({frequency, std::string(name)});
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    // The sort has to be stable for the first station of a frequency in the file to be the one
    // that unique keeps: "9000 B;8000 A;9000 C" becomes 8000 A, 9000 B.
    std::stable_sort(stations.begin(), stations.end(),
                     [](const auto& a, const auto& b) { return a.frequency < b.frequency; });
    stations.erase(
        std::unique(stations.begin(), stations.end(),
                    [](const auto& a, const auto& b) { return a.frequency == b.frequency; }),
        stations.end());
    return stations;
}

std::string stationsValue(const std::vector<StoredStation>& stations) {
    std::string value;
    for (const StoredStation& station : stations) {
        if (!value.empty()) value += ';';
        std::string name = station.name;
        // A semicolon in the name would end the station early when the line is read again, so
        // "A;B" is stored as "A B". The change is made on a copy; the settings keep the name as it
        // was.
        std::replace(name.begin(), name.end(), ';', ' ');
        value += std::to_string(station.frequency) + ' ' + name;
    }
    return value;
}

// The names of a ';'-separated list, each once, in their order.
std::vector<std::string> readNames(std::string_view value) {
    std::vector<std::string> names;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string name(trim(value.substr(0, end)));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return names;
}

std::string namesValue(const std::vector<std::string>& names) {
    std::string value;
    // Taken by value, because the semicolons are replaced in the copy.
    for (std::string name : names) {
        if (!value.empty()) value += ';';
        std::replace(name.begin(), name.end(), ';', ' ');
        value += name;
    }
    return value;
}

// The line is split at its first "=", so a value may contain more of them. Lines without one and
// unknown keys are ignored. When a key is repeated, the last usable value stands; for the list
// keys a later line replaces the whole list, even with an empty one.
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
    } else if (key == kRecordFormatKey) {
        for (const auto& [format, name] : kRecordFormats)
            if (value == name) settings.recordFormat = format;
    } else if (key == kTvSoundKey) {
        settings.tvSound = readTvSound(value);
    } else if (key == kRadioStationsKey) {
        settings.radioStations = readStations(value);
    } else if (key == kLanguageKey) {
        for (const auto& [language, name] : kLanguages)
            if (value == name) settings.language = language;
    } else if (key == kHintShownForKey) {
        settings.hintShownFor = readNames(value);
    }
}

// Each of efir's keys with its value for the settings, in the order a new file lists them.
std::array<std::pair<std::string_view, std::string>, 8> valuesOf(const Settings& settings) {
    std::string_view mode;
    for (const auto& [each, name] : kModes)
        if (each == settings.deinterlace) mode = name;
    std::string_view format;
    for (const auto& [each, name] : kRecordFormats)
        if (each == settings.recordFormat) format = name;
    std::string_view language;
    for (const auto& [each, name] : kLanguages)
        if (each == settings.language) language = name;
    // A new key needs an entry here as well as a branch in readLine; without the entry its value
    // would be read but never saved. mergeSettings finds its keys through this array too.
    return {{{kDeinterlaceKey, std::string(mode)},
             {kKeepAspectKey, std::string(yesNo(settings.keepAspectRatio))},
             {kShowChannelKey, std::string(yesNo(settings.showChannel))},
             {kRecordFormatKey, std::string(format)},
             {kTvSoundKey, tvSoundValue(settings.tvSound)},
             {kRadioStationsKey, stationsValue(settings.radioStations)},
             {kLanguageKey, std::string(language)},
             {kHintShownForKey, namesValue(settings.hintShownFor)}}};
}

// The whole file, or nothing when it cannot be read whole: missing, not a regular file, larger
// than a settings file, unreadable or failing to read.
std::optional<std::string> readSettingsFile(const fs::path& file) {
    try {
        const FileDescriptor fd = openRegularFile(file, O_RDONLY);
        // The one byte beyond the limit tells a full-size file from a larger one: 65536 bytes are
        // accepted, while a longer file fills all 65537 and is refused instead of being cut
        // without notice.
        std::vector<uint8_t> bytes(kMaxFileSize + 1);
        std::size_t received = 0;
        if (readFully(fd.get(), bytes, received) != 0 || received > kMaxFileSize)
            return std::nullopt;
        // An empty file gives an empty string, not nullopt, so SaveSettings treats it as read and
        // keeps no backup of it.
        return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(received));
    } catch (const EInOutError&) {
        return std::nullopt;
    }
}

}  // namespace

fs::path settingsFileBeside(const fs::path& channelFile) {
    // An empty path stays empty instead of turning into a bare "efir.conf", which would be looked
    // up in the working folder.
    if (channelFile.empty()) return {};
    return channelFile.parent_path() / "efir.conf";
}

Settings parseSettings(std::string_view text, Settings defaults) {
    Settings settings = defaults;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const auto end = text.find('\n');
        readLine(text.substr(0, end), settings);
        // The last line may lack its newline; it has been read by now, and end + 1 would not be a
        // valid length to remove.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return settings;
}

// Walks the text line by line, copying each line or exchanging its value, and notes which keys it
// met; the keys not met are appended at the end. Comments, unknown keys and the order of the lines
// therefore survive a save.
std::string mergeSettings(std::string_view text, const Settings& settings) {
    const auto values = valuesOf(settings);
    std::array<bool, values.size()> present{};
    std::string merged;
    // Kept as the user's editor wrote it, before the first line rather than in its key.
    if (text.starts_with(kByteOrderMark)) {
        merged += kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const auto equals = line.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? std::string_view() : trim(line.substr(0, equals));
        // Stays at values.size() when the line has none of efir's keys. A line without "=" has an
        // empty key, which matches nothing, and "# language=en" has the key "# language", so both
        // are copied unchanged.
        std::size_t which = 0;
        while (which < values.size() && values[which].first != key) ++which;
        if (which == values.size()) {
            merged += line;
        } else {
            // Only the value changes: the key, the blanks around the value and a CR stay.
            present[which] = true;
            const std::string_view after = line.substr(equals + 1);
            const auto first = after.find_first_not_of(kBlanks);
            // For "deinterlace = none" and a CR, equals is 12, so start is 14 and stop is 12 + 2 +
            // 4 = 18: the text before the value and the CR after it are kept. With a blank value
            // start and stop meet right after the "=", and the new value goes in there.
            const std::size_t start = equals + 1 + (first == std::string_view::npos ? 0 : first);
            const std::size_t stop = first == std::string_view::npos
                                         ? start
                                         : equals + 2 + after.find_last_not_of(kBlanks);
            merged += line.substr(0, start);
            // This may be empty: once no sound is chosen, "tv-sound=21:stereo" becomes
            // "tv-sound=", which clears the old choice on the next load. A repeated key gets the
            // same value on each of its lines, so it does not matter which is read last.
            merged += values[which].second;
            merged += line.substr(stop);
        }
        // A last line without a newline is left without one, unless keys follow it below.
        if (end == std::string_view::npos) break;
        merged += '\n';
        text.remove_prefix(end + 1);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A key without a value (no sound chosen for any channel, no station stored, no hint
        // shown) says nothing worth a line.
        if (present[i] || values[i].second.empty()) continue;
        // Without this newline the first added key would run on into the user's last line.
        if (!merged.empty() && merged.back() != '\n') merged += '\n';
        merged += std::string(values[i].first) + "=" + values[i].second + "\n";
    }
    return merged;
}

// A file that cannot be opened or read gives the defaults and no exception, so the caller cannot
// tell it from a file without usable lines.
Settings LoadSettings(const fs::path& file, Settings defaults) {
    const std::optional<std::string> text = readSettingsFile(file);
    return text ? parseSettings(*text, defaults) : defaults;
}

void SaveSettings(const Settings& settings, const fs::path& file) {
    // Throws when the path is not absolute or the place cannot be written, before anything is read
    // or merged.
    const SaveTarget target = findSaveTarget(file);
    std::optional<std::string> current;
    // Read afresh on each save, so lines edited since the settings were loaded are kept, apart
    // from the values of efir's own keys.
    if (target.exists) current = readSettingsFile(target.path);
    // What could not be read is kept whole rather than lost under the few lines efir knows.
    const std::string text = mergeSettings(current.value_or(""), settings);
    // The last argument asks for a backup only when a file is there and could not be read; a
    // missing file is simply created from the merged text.
    saveFile(file, target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             target.exists && !current);
}

}  // namespace efir
