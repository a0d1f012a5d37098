#pragma once
// Seek: the radio steps 50 kHz at a time up or down its band, one step a tick, and stops on the
// first station, a local maximum of the signal at 50 % or more, tuned again at its peak. Each
// tick reads the signal of the frequency tuned on the tick before, so a tuner has the time
// between ticks to settle. Every frequency goes through TuneRadio, as the arrow keys tune. At
// the band's ends the seek wraps round, and after one full turn with nothing it goes back to
// where it started; without wrapping it ends at the band's end instead.

#include <cstdint>
#include <optional>

#include "platform/DeviceIo.h"
#include "platform/RadioReceiver.h"
#include "state/AppState.h"

namespace efir {

class RadioSeek {
  public:
    // Starts from CurrentFrequency (brought into the band) and tunes the first step.
    RadioSeek(AppState& state, DeviceIo& io, RadioReceiver& receiver, int direction,
              bool wrap = true);

    // One tick; false once the seek is over.
    bool step();
    // The station found once the seek is over; nullopt while it runs or when it found none.
    std::optional<int32_t> station() const { return station_; }
    // The frequency tuned last (10 kHz units).
    int32_t frequency() const { return current_; }

  private:
    void tune(int32_t frequency);

    AppState& state_;
    DeviceIo& io_;
    RadioReceiver& receiver_;
    const int direction_;  // +1 up, -1 down
    const bool wrap_;
    const RadioBand band_;
    const int32_t start_;              // 10 kHz units
    int32_t current_;                  // 10 kHz units, tuned and not yet read
    std::optional<int32_t> previous_;  // the frequency read on the last tick
    int previousSignal_ = 0;           // %
    int beforeSignal_ = 0;             // % of the frequency read before previous_
    int stepsLeft_;                    // to a full turn
    bool over_ = false;
    std::optional<int32_t> station_;
};

}  // namespace efir
