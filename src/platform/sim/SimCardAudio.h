#pragma once
// What the card's audio output carries. On the radio (the tuner chip holds a frequency): the
// programme of the FM station tuned to, hiss between stations. On TV: a steady tone of the
// station on the tuner's channel, each station its own pitch, and hiss on a channel without
// one; with the sync test card, silence but for a 1 kHz beep of 40 ms from every whole second
// of the card's clock. Silence when the crossbar does not route tuner audio to the audio
// decoder.
//
// The sound is a function of the card's time: the samples at a position are the same whoever
// renders them and whenever, so the playback and the capture carry the same sound.
//
// Threads: every member may be called from any thread at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sim/SimConfig.h"

namespace efir::sim {

class SimCardAudio {
  public:
    static constexpr int kChannels = 2;

    // Where the card's tuner is, read from the threads that render; each must be thread-safe.
    struct Tuning {
        std::function<int32_t()> chipFrequency;  // 10 kHz units; 0: the chip is not on the radio
        std::function<bool()> routed;            // tuner audio reaches the audio decoder
        // The station on the tuner's channel, by its place in config.tvStations; none on snow.
        std::function<std::optional<std::size_t>()> tvStation;
    };
    SimCardAudio(const SimConfig& config, Tuning tuning);

    enum class Content { Silence, Hiss, RadioStation, TvStation, SyncBeep };
    Content contentNow() const;

    // Fills interleaved stereo 16-bit frames at 44100 Hz with what the output carries at the
    // sample positions of the card's clock first, first + step, ...: step is 1 for a device
    // that runs on the card's clock, less for one whose clock runs fast.
    void render(double first, double step, int16_t* samples, int frames) const;

  private:
    struct Now {
        Content content;
        std::size_t station;  // for RadioStation and TvStation
    };
    Now now() const;

    const std::vector<FmStation> fmStations_;
    const bool syncTestCard_;
    const Tuning tuning_;
};

}  // namespace efir::sim
