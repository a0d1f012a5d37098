/*
 * Turns media commands, volume changes and seeks into what the page on show can do, and works out
 * the state and title to report for it. RunMediaCommand reads the active page, settles Next and
 * Previous itself and hands the rest to the Play page's button handlers or, on TV and Radio, to
 * the mixer's mute. Volume passes through as a fraction of full scale, and the seek functions
 * convert between microseconds and the graph's 100 ns ticks. The caller passes in the graph state
 * and the stored stations; nothing is kept here between calls.
 */
#include "app/MediaControls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "playback/Playback.h"
#include "radio/RadioPanel.h"
#include "radio/TuneRadio.h"
#include "state/Views.h"
#include "tv/Channels.h"

namespace efir {

namespace {

constexpr int32_t kFullVolume = 65535;
constexpr int64_t kTicksPerMicrosecond = 10;  // media time is in 100 ns

// TV and Radio have no pause: the sound goes, as "Без звука" does.
void runOnLivePage(Context& ctx, MediaCommand command) {
    bool muted = false;
    switch (command) {
        case MediaCommand::Play:
            ctx.Mix1.setMute(false);
            break;
        case MediaCommand::Pause:
        case MediaCommand::Stop:
            ctx.Mix1.setMute(true);
            break;
        case MediaCommand::PlayPause:
            // A mute that cannot be read is left alone, since there is no known state to invert.
            if (ctx.Mix1.readMute(muted)) ctx.Mix1.setMute(!muted);
            break;
        default:
            break;
    }
}

// The page's own buttons.
void runOnPlayPage(Context& ctx, MediaCommand command, GraphState graph) {
    switch (command) {
        case MediaCommand::Play:
            RzRapidFireButton2Click(ctx);
            break;
        case MediaCommand::Pause:
            RzRapidFireButton4Click(ctx);
            break;
        case MediaCommand::Stop:
            RzRapidFireButton3Click(ctx);
            break;
        case MediaCommand::PlayPause:
            // Paused and stopped both count as not running, so the toggle starts the file from
            // either.
            if (graph == GraphState::Running)
                RzRapidFireButton4Click(ctx);
            else
                RzRapidFireButton2Click(ctx);
            break;
        default:
            break;
    }
}

}  // namespace

PageAbilities pageAbilities(int page, bool stations) {
    switch (page) {
        case TuneModeTV:
            return {true, true, false};
        case TuneModeRadio:
            // One stored station is enough for both directions, because neighbourStation wraps
            // round to it.
            return {stations, stations, false};
        default:
            return {false, false, true};
    }
}

PlaybackStatus playbackStatus(int page, bool muted, bool fileOpen, GraphState graph) {
    if (page != TuneModePlay) return muted ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    // Checked before the graph, so a graph that runs without a file still reads as stopped.
    if (!fileOpen) return PlaybackStatus::Stopped;
    switch (graph) {
        case GraphState::Running:
            return PlaybackStatus::Playing;
        case GraphState::Paused:
            return PlaybackStatus::Paused;
        default:
            return PlaybackStatus::Stopped;
    }
}

const char* playbackStatusName(PlaybackStatus status) {
    switch (status) {
        case PlaybackStatus::Playing:
            return "Playing";
        case PlaybackStatus::Paused:
            return "Paused";
        default:
            return "Stopped";
    }
}

std::optional<int32_t> neighbourStation(const std::vector<StoredStation>& stations,
                                        int32_t frequency, int direction) {
    if (stations.empty()) return std::nullopt;
    // The comparison is strict, so the tuned station itself is passed over. With 8750, 10110 and
    // 10450 stored, going up from 10110 gives 10450; from 10450 nothing is higher, so the front,
    // 8750, is taken.
    if (direction > 0) {
        for (const StoredStation& station : stations)
            if (station.frequency > frequency) return station.frequency;
        return stations.front().frequency;
    }
    // Walked from the back, so the first lower entry is the nearest one: from 10300 that is 10110,
    // not 8750.
    for (auto it = stations.rbegin(); it != stations.rend(); ++it)
        if (it->frequency < frequency) return it->frequency;
    return stations.back().frequency;
}

std::string mediaTitle(int page, const std::string& channelBox, int32_t frequency,
                       const std::string& stationName, const std::string& file) {
    switch (page) {
        case TuneModeTV:
            return channelBox;
        case TuneModeRadio: {
            std::string text = frequencyText(frequency);
            // The display pads a two-digit frequency with a space; a title has no columns.
            text.erase(0, text.find_first_not_of(' '));
            if (!stationName.empty()) text += " · " + stationName;
            return text;
        }
        default:
            return std::filesystem::path(file).stem().string();
    }
}

CommandResult RunMediaCommand(Context& ctx, MediaCommand command, CommandFrom from,
                              const std::vector<StoredStation>& stations, GraphState graph) {
    const int page = ctx.Form2->activePageIndex();
    const bool step = command == MediaCommand::Next || command == MediaCommand::Previous;
    const int direction = command == MediaCommand::Next ? 1 : -1;
    if (step && page == TuneModeTV) {
        Window1KeyPress(ctx, direction > 0 ? 'a' : 'z');
        return {true};
    }
    if (step && page == TuneModeRadio && from == CommandFrom::Bus) {
        if (const auto frequency =
                neighbourStation(stations, ctx.state.CurrentFrequency, direction)) {
            TuneRadio(ctx.state, ctx.driver.deviceIo(), *frequency);
            LabelPaint(ctx);
        }
        return {};
    }
    // What is left is a radio step from a key and a step on the Play page; neither does anything.
    if (step) return {};
    if (page == TuneModePlay)
        runOnPlayPage(ctx, command, graph);
    else
        runOnLivePage(ctx, command);
    return {};
}

std::optional<double> masterVolume(Mixer& mixer) {
    VolumeReading reading;
    if (!mixer.readVolume(0, -1, reading)) return std::nullopt;
    // As the slider shows it: a mono output's one channel.
    const int32_t level = reading.right == -1 ? reading.left : reading.right;
    return std::clamp(level, 0, kFullVolume) / double(kFullVolume);
}

void setMasterVolume(Mixer& mixer, double volume) {
    // std::clamp passes NaN through, as its comparisons are false, and lround has no defined
    // result for it.
    if (std::isnan(volume)) return;
    const auto level =
        static_cast<int32_t>(std::lround(std::clamp(volume, 0.0, 1.0) * kFullVolume));
    mixer.setVolume(0, -1, level, level, -1);
}

void stepMasterVolume(Mixer& mixer, int direction) {
    // The sum may leave the range; setMasterVolume clamps it, so a step up from 0.98 ends at 1.0.
    // Without a reading nothing is set.
    if (const auto volume = masterVolume(mixer))
        setMasterVolume(mixer, *volume + direction * kVolumeKeyStep);
}

std::optional<int64_t> playPosition(FilterGraph& graph) {
    MediaSeeking* seeking = graph.seeking();
    if (!seeking) return std::nullopt;
    int64_t current = 0, stop = 0;
    seeking->getPositions(current, stop);
    return current / kTicksPerMicrosecond;
}

std::optional<int64_t> playLength(FilterGraph& graph) {
    MediaSeeking* seeking = graph.seeking();
    if (!seeking) return std::nullopt;
    return seeking->getDuration() / kTicksPerMicrosecond;
}

bool setPlayPosition(Context& ctx, int64_t microseconds) {
    MediaSeeking* seeking = ctx.FilterGraph1.seeking();
    if (!seeking) return false;
    const int64_t duration = seeking->getDuration();
    // A negative position means the start. The upper limit below is rounded down: a length of
    // 100,000,005 ticks allows up to 10,000,000 microseconds, so the product cannot exceed the
    // duration.
    const int64_t position = std::max<int64_t>(microseconds, 0);
    // Compared before the product is made: any process on the session bus may send a position
    // near the 64-bit limit, and the product would wrap.
    if (position > duration / kTicksPerMicrosecond) return false;
    seeking->setPositions(position * kTicksPerMicrosecond, AM_SEEKING_AbsolutePositioning,
                          seeking->getStopPosition(), AM_SEEKING_NoPositioning);
    // The bar follows at once, not at the next tick.
    Timer1Timer(ctx);
    return true;
}

SeekOutcome seekPlayBy(Context& ctx, int64_t offset) {
    const std::optional<int64_t> position = playPosition(ctx.FilterGraph1);
    if (!position) return SeekOutcome::NoFile;
    // With from at zero or above, max() - from cannot overflow, and neither can from + offset for
    // a negative offset. Going back 90 s from 60 s gives -30 s, which setPlayPosition turns into
    // the start.
    const int64_t from = std::max<int64_t>(*position, 0);
    // Saturated: past the end is past the end however far.
    const int64_t target = offset > std::numeric_limits<int64_t>::max() - from
                               ? std::numeric_limits<int64_t>::max()
                               : from + offset;
    // A missing file was ruled out above, so false here means the target lies past the end.
    if (setPlayPosition(ctx, target)) return SeekOutcome::Moved;
    // Past the end: a player with no next item stops there.
    RzRapidFireButton3Click(ctx);
    return SeekOutcome::Stopped;
}

}  // namespace efir
