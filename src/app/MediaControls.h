#pragma once
// What the desktop's media controls (MPRIS) and the keyboard's media and remote keys do on each
// page: the decisions only, so they run without a bus or a window. The D-Bus adaptor and the key
// handling in ui/ call these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureDriver.h"
#include "state/Context.h"
#include "storage/Settings.h"

namespace efir {

enum class MediaCommand { Next, Previous, Play, Pause, PlayPause, Stop };
// Where a command comes from: the bus may step the radio's stored stations, a key may not (the
// radio is tuned by its own keys and wheel alone).
enum class CommandFrom { Bus, Key };
enum class PlaybackStatus { Playing, Paused, Stopped };

struct PageAbilities {
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false;
};

// The page's abilities; stations: whether any station is stored.
PageAbilities pageAbilities(int page, bool stations);
// TV and Radio play unless muted; the Play page as its graph runs, stopped without a file.
PlaybackStatus playbackStatus(int page, bool muted, bool fileOpen, GraphState graph);
// "Playing", "Paused", "Stopped".
const char* playbackStatusName(PlaybackStatus status);

// The stored station after (direction 1) or before (-1) the frequency, wrapping at the ends of
// the list; none when nothing is stored. stations are in frequency order.
std::optional<int32_t> neighbourStation(const std::vector<StoredStation>& stations,
                                        int32_t frequency, int direction);

// The title on each page: TV the channel's box as shown over the picture, Radio the frequency as
// the display shows it with the RDS name when there is one, Play the file's name without its
// folder and extension.
std::string mediaTitle(int page, const std::string& channelBox, int32_t frequency,
                       const std::string& stationName, const std::string& file);

// Carries out a command on the page shown now. graph: the graph's state on the Play page.
// Returns what the caller must show: whether the TV channel changed (its box over the picture).
struct CommandResult {
    bool channelChanged = false;
};
CommandResult RunMediaCommand(Context& ctx, MediaCommand command, CommandFrom from,
                              const std::vector<StoredStation>& stations, GraphState graph);

// The master volume as 0.0..1.0, the louder channel; none without a sound server.
std::optional<double> masterVolume(Mixer& mixer);
// Sets both channels, clamped to 0.0..1.0; the mute stays.
void setMasterVolume(Mixer& mixer, double volume);
// The volume keys: a step of 5 % up (1) or down (-1).
void stepMasterVolume(Mixer& mixer, int direction);
inline constexpr double kVolumeKeyStep = 0.05;

// The Play page's position and length in microseconds; none without a file.
std::optional<int64_t> playPosition(FilterGraph& graph);
std::optional<int64_t> playLength(FilterGraph& graph);
// Moves to the position (microseconds), clamped to the file; false without a file or for a
// position past its end, where nothing moves.
bool setPlayPosition(Context& ctx, int64_t microseconds);
// Moves by an offset (microseconds) from where the file is: back past the start to the start,
// on past the end it stops, as a player with no next item does.
enum class SeekOutcome { NoFile, Moved, Stopped };
SeekOutcome seekPlayBy(Context& ctx, int64_t offset);

}  // namespace efir
