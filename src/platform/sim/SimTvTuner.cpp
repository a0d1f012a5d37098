/*
 * Plays the part of a TV tuner without hardware: requests are written to the trace, and the values
 * the simulated card accepts are kept for later reads. putChannel() and autoTune() both go through
 * tune(), which stores the channel, stamps the time and runs the onTuned_ callback. received()
 * later sets that stamp against the clock and asks stationOn() which station's sound to hand out.
 */
#include "platform/sim/SimTvTuner.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/ChannelPlan.h"

namespace efir::sim {

namespace {

// Indexed by the numeric value of TvSoundMode in putSoundMode(), so the order here must follow the
// enumerators.
constexpr const char* kSoundModeNames[] = {"mono", "stereo", "lang1", "lang2", "lang1+2"};

// Builds one trace line: join("AutoTune", {5, 1}) gives "tuner AutoTune 5 1".
std::string join(const char* method, std::initializer_list<int32_t> args) {
    std::string text = std::string("tuner ") + method;
    for (int32_t a : args) {
        text += ' ';
        text += std::to_string(a);
    }
    return text;
}

}  // namespace

SimTvTuner::SimTvTuner(const SimConfig& config, SimTrace& trace) : config_(config), trace_(trace) {}

void SimTvTuner::putMode(int32_t mode) {
    // Traced before the check, so a refused mode shows in the trace as well.
    trace_.line(join("put_Mode", {mode}));
    // The card's tuner has TV and FM radio; other modes are refused.
    if (mode == kTunerModeTV || mode == kTunerModeFmRadio) mode_ = mode;
}

void SimTvTuner::putCountryCode(int32_t country) {
    trace_.line(join("put_CountryCode", {country}));
    // The card carries the one frequency table; another country is refused.
    if (country == channel_plan::kCountryCode) country_ = country;
}

void SimTvTuner::putInputType(int32_t index, int32_t type) {
    trace_.line(join("put_InputType", {index, type}));
    // One tuner input, index 0; the plan is the same for cable and antenna.
    if (index == 0 && (type == kTunerInputCable || type == kTunerInputAntenna)) inputType_ = type;
}

void SimTvTuner::putChannel(int32_t channel, int32_t videoSub, int32_t audioSub) {
    trace_.line(join("put_Channel", {channel, videoSub, audioSub}));
    // The result is dropped: a channel outside the plan leaves the tuner where it was. The two
    // sub-channels are only traced.
    tune(channel);
}

void SimTvTuner::channelMinMax(int32_t& lowest, int32_t& highest) {
    lowest = channel_plan::kLowestChannel;
    highest = channel_plan::kHighestChannel;
    trace_.line(join("ChannelMinMax", {lowest, highest}));
}

void SimTvTuner::autoTune(int32_t channel, int32_t& found) {
    // Set first, so a channel outside the plan reports 0 without the wait below.
    found = 0;
    if (tune(channel)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(config_.autoTuneMilliseconds));
        found = stationOn(channel) ? 1 : 0;
    }
    trace_.line(join("AutoTune", {channel, found}));
}

bool SimTvTuner::tune(int32_t channel) {
    if (channel < channel_plan::kLowestChannel || channel > channel_plan::kHighestChannel)
        return false;
    channel_ = channel;
    // Stamped on every accepted tune, so tuning the same channel again also restarts the wait for
    // sound.
    tunedAt_ = std::chrono::steady_clock::now();
    if (onTuned_) onTuned_();
    return true;
}

TvSubchannels SimTvTuner::received() {
    const auto station = stationOn(channel_);
    if (!station || std::chrono::steady_clock::now() - tunedAt_ <
                        std::chrono::milliseconds(config_.soundLockMilliseconds))
        return {};
    return config_.tvStations[*station].sound;
}

void SimTvTuner::putSoundMode(TvSoundMode mode) {
    trace_.line(std::string("tvsound put_SoundMode ") + kSoundModeNames[static_cast<int>(mode)]);
    soundMode_ = mode;
}

std::optional<size_t> SimTvTuner::stationOn(int32_t channel) const {
    // A number with no carrier is never on the air, whatever the configuration lists.
    if (!channel_plan::visionCarrierHz(channel)) return std::nullopt;
    // When two stations are listed on one channel, the first one wins.
    for (size_t i = 0; i < config_.tvStations.size(); ++i)
        if (config_.tvStations[i].channel == channel) return i;
    return std::nullopt;
}

}  // namespace efir::sim
