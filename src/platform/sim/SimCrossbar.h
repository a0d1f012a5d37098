#pragma once
// The card's crossbar, shared by every capture filter instance: pins with physical connector
// types and the routing of each output. It keeps whether tuner audio reaches the audio
// decoder, which is what the card's sound output plays.
//
// Threads: calls come from the GUI thread; tunerAudioRouted() may be read from any thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Crossbar.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

class SimCrossbar : public Crossbar {
  public:
    // Powers on with every video output fed from the first video input and the audio
    // outputs unrouted: the card is silent until a program routes its sound.
    SimCrossbar(std::vector<int32_t> outputs, std::vector<int32_t> inputs, SimTrace& trace);

    void getPinCounts(int32_t& outputs, int32_t& inputs) override;
    int32_t pinPhysicalType(bool isInput, int32_t index) override;
    // An output or input that does not exist is refused: nothing changes, nothing is traced.
    void route(int32_t output, int32_t input) override;

    // The physical type of the input feeding the first output of the given type, or 0.
    int32_t sourceTypeFor(int32_t outputType) const;
    bool tunerAudioRouted() const { return tunerAudioRouted_.load(); }

  private:
    std::vector<int32_t> outputs_;
    std::vector<int32_t> inputs_;
    std::vector<std::optional<int32_t>> routes_;  // input per output
    SimTrace& trace_;
    std::atomic<bool> tunerAudioRouted_{false};
};

}  // namespace efir::sim
