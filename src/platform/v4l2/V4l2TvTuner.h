#pragma once
// The TV tuner of a V4L2 node (its tuner 0), on its own descriptor. Channel numbers become
// frequencies through the country-7 channel plan and go to VIDIOC_S_FREQUENCY in the tuner's
// units. AutoTune tunes, waits for the picture to settle and takes the channel as found when
// VIDIOC_G_TUNER reports at least half the full signal strength.
//
// A V4L2 video node is always in TV mode and has no country setting (the one plan is built
// in), so the mode and the country reach nothing. The antenna (or cable) input selects the
// node's chosen video input (by default the one tuner 0 feeds) through selectInput. Each
// tuning is told through tuned, so the node's stream shows no picture from before it.
//
// A tuner that can receive stereo or a second language has sound modes: what the channel
// carries is VIDIOC_G_TUNER's rxsubchans, the mode its audmode, set with VIDIOC_S_TUNER.
//
// GUI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/TvTuner.h"
#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

using Sleep = std::function<void(std::chrono::milliseconds)>;
using SelectInput = std::function<void()>;
using Tuned = std::function<void()>;

// How long a tuned channel takes before its signal is read.
constexpr std::chrono::milliseconds kSettleTime{200};
constexpr uint16_t kFoundSignal = 0x8000;  // of 0xFFFF, full strength

class V4l2TvTuner : public TvTuner, public TvSoundModes {
  public:
    // nullptr when the node has no tuner 0.
    static std::shared_ptr<V4l2TvTuner> open(std::shared_ptr<V4l2Device> device, Sleep sleep,
                                             SelectInput selectInput, Tuned tuned);

    void putMode(int32_t mode) override;
    void putCountryCode(int32_t country) override;
    void putInputType(int32_t index, int32_t type) override;
    void putChannel(int32_t channel, int32_t videoSub, int32_t audioSub) override;
    void channelMinMax(int32_t& lowest, int32_t& highest) override;
    void autoTune(int32_t channel, int32_t& found) override;
    TvSoundModes* soundModes() override { return soundModes_ ? this : nullptr; }

    TvSubchannels received() override;
    void putSoundMode(TvSoundMode mode) override;
    std::optional<TvSoundMode> soundMode() override;

  private:
    V4l2TvTuner(std::shared_ptr<V4l2Device> device, Sleep sleep, SelectInput selectInput,
                Tuned tuned, uint32_t capability);
    // false when the number names no channel or the driver refuses the frequency.
    bool tune(int32_t channel);

    std::shared_ptr<V4l2Device> device_;
    Sleep sleep_;
    SelectInput selectInput_;
    Tuned tuned_;
    bool lowUnits_;  // 62.5 Hz units instead of 62.5 kHz
    bool soundModes_;
};

// A frequency in a tuner's units: 62.5 kHz, or 62.5 Hz for a tuner with V4L2_TUNER_CAP_LOW.
uint32_t tunerUnits(int64_t hertz, bool lowUnits);

}  // namespace efir::v4l2
