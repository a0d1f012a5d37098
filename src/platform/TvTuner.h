#pragma once
// The card's TV tuner. Results are not examined by callers: a refused value leaves it as it was.

#include <cstdint>

#include "platform/TvSoundModes.h"

namespace efir {

constexpr int32_t kTunerModeTV = 1;
constexpr int32_t kTunerInputAntenna = 1;

class TvTuner {
  public:
    virtual ~TvTuner() = default;
    // May do nothing on a tuner that is always in TV mode.
    virtual void putMode(int32_t mode) = 0;
    // May do nothing on a tuner whose one channel plan is country 7's.
    virtual void putCountryCode(int32_t country) = 0;
    // Must bring the picture from the tuner's input where the card has several video inputs;
    // may do nothing where the tuner is the only one.
    virtual void putInputType(int32_t index, int32_t type) = 0;
    // Must tune the channel number; a number that names no channel changes nothing.
    virtual void putChannel(int32_t channel, int32_t videoSub, int32_t audioSub) = 0;
    // Must give the range the scan walks; highest below lowest makes the scan find nothing.
    virtual void channelMinMax(int32_t& lowest, int32_t& highest) = 0;
    // Must tune the channel, wait for it to settle, look for a signal and set found (1 found,
    // else 0). It blocks the GUI thread for that time.
    virtual void autoTune(int32_t channel, int32_t& found) = 0;
    // The tuner's sound modes; nullptr where it has none, as a backend may leave it.
    virtual TvSoundModes* soundModes() { return nullptr; }
};

}  // namespace efir
