#pragma once
// "Найти все станции": the seek up the band without wrapping, from its bottom, and on from
// each station it finds, until the band's end. After each station the caller may wait (for
// its RDS name) before the next tick. The scan ends back on the frequency it started from.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/DeviceIo.h"
#include "platform/RadioReceiver.h"
#include "radio/RadioSeek.h"
#include "state/AppState.h"

namespace efir {

class StationScan {
  public:
    StationScan(AppState& state, DeviceIo& io, RadioReceiver& receiver);

    enum class Tick { Seeking, Found, Over };
    // One tick. Found: a station is tuned now, at station(); Over: the band is done and the
    // radio is back where it was.
    Tick step();
    int32_t station() const { return station_; }
    // How far up the band the scan is, 0 to 100.
    int percent() const;
    // The scan stops early: back to where it was.
    void cancel();

  private:
    AppState& state_;
    DeviceIo& io_;
    RadioReceiver& receiver_;
    const RadioBand band_;
    const int32_t start_;  // 10 kHz units
    std::unique_ptr<RadioSeek> seek_;
    int32_t station_ = 0;  // 10 kHz units
    bool resume_ = false;  // a station was found on the last tick
    bool over_ = false;
};

}  // namespace efir
