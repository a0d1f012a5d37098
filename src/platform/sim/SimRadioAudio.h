#pragma once
// The card's audio output played to the default sound output: the programme of the FM station
// the tuner chip is tuned to, hiss between stations, silence when the crossbar does not route
// tuner audio to the audio decoder. With no sound server the card is silent; nothing fails.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sim/SimConfig.h"

namespace efir::sim {

class SimI2cBus;

class SimRadioAudio {
  public:
    // tunedFrequency and routed are read from the audio thread; both must be thread-safe.
    SimRadioAudio(const SimConfig& config, std::function<int32_t()> tunedFrequency,
                  std::function<bool()> routed);
    ~SimRadioAudio();

    // What the card's audio output carries now; the same mix the audio thread plays.
    enum class Content { Silence, Hiss, Station };
    Content contentNow() const;
    // Fills interleaved stereo 16-bit samples at 44100 Hz with what the output carries.
    void render(int16_t* samples, int frames);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace efir::sim
