#pragma once
// The card's TV tuner. Results are not examined by callers: a refused value leaves it as it was.

#include <cstdint>

namespace efir {

constexpr int32_t kTunerModeTV = 1;
constexpr int32_t kTunerInputAntenna = 1;

class TvTuner {
  public:
    virtual ~TvTuner() = default;
    virtual void putMode(int32_t mode) = 0;
    virtual void putCountryCode(int32_t country) = 0;
    virtual void putInputType(int32_t index, int32_t type) = 0;
    virtual void putChannel(int32_t channel, int32_t videoSub, int32_t audioSub) = 0;
    virtual void channelMinMax(int32_t& lowest, int32_t& highest) = 0;
    // Tunes the channel, looks for a signal and reports the found flag (1 found).
    virtual void autoTune(int32_t channel, int32_t& found) = 0;
};

}  // namespace efir
