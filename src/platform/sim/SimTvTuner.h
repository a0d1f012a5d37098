#pragma once
// The card's TV tuner: the country-7 channel plan, the stations of the configuration on it,
// and AutoTune. Every call is traced. There is one tuner per tuner device; every bind of
// that device hands out the same object.
//
// Its sound modes: a station reports the sound it sends once soundLockMilliseconds have
// passed since the tune, and the mode set is kept and read back (traced as "tvsound ...",
// never "tuner ...": tests wait on the first tuner line being the start's put_Channel).
//
// Threads: the put/AutoTune and sound calls come from the GUI thread; channel() and
// stationOn() may be called from any thread (the frame source reads them).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/TvTuner.h"
#include "platform/sim/SimConfig.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

constexpr int32_t kTunerInputCable = 0;
constexpr int32_t kTunerModeFmRadio = 2;

class SimTvTuner : public TvTuner, public TvSoundModes {
  public:
    // config and trace must outlive the tuner's use (the card owns both).
    SimTvTuner(const SimConfig& config, SimTrace& trace);

    // Called whenever the tuner takes a TV channel: the driver then programs the card's tuner
    // chip for TV, and whatever radio frequency the chip held is gone.
    void setOnTuned(std::function<void()> onTuned) { onTuned_ = std::move(onTuned); }

    void putMode(int32_t mode) override;
    void putCountryCode(int32_t country) override;
    void putInputType(int32_t index, int32_t type) override;
    void putChannel(int32_t channel, int32_t videoSub, int32_t audioSub) override;
    void channelMinMax(int32_t& lowest, int32_t& highest) override;
    void autoTune(int32_t channel, int32_t& found) override;
    TvSoundModes* soundModes() override { return this; }

    TvSubchannels received() override;
    void putSoundMode(TvSoundMode mode) override;
    std::optional<TvSoundMode> soundMode() override { return soundMode_; }

    int32_t mode() const { return mode_; }
    int32_t countryCode() const { return country_; }
    int32_t inputType() const { return inputType_; }
    int32_t channel() const { return channel_.load(); }
    // The position in config.tvStations of the station on a channel; nullopt when nothing is
    // on the air there.
    std::optional<size_t> stationOn(int32_t channel) const;

  private:
    bool tune(int32_t channel);
    std::function<void()> onTuned_;

    const SimConfig& config_;
    SimTrace& trace_;
    int32_t mode_ = kTunerModeTV;
    int32_t country_ = 7;
    int32_t inputType_ = kTunerInputAntenna;
    // Powers on at the lowest channel, so a first run without a channel list has a picture.
    std::atomic<int32_t> channel_{1};
    std::chrono::steady_clock::time_point tunedAt_;
    TvSoundMode soundMode_ = TvSoundMode::Mono;
};

}  // namespace efir::sim
