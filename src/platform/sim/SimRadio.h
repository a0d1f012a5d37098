#pragma once
// What the simulated card's radio receives besides its sound: the FM band from 64 to 108 MHz, a
// signal strongest on a station and gone 100 kHz off it, and each FM station's RDS, its name
// and RadioText encoded as the station would send them and decoded as a real card's are. The
// station's groups arrive at once with the tuning, twice over (a name is taken once each of
// its characters came the same twice).
//
// GUI thread: tuned() is called from the bus, within the request that tuned.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/RadioReceiver.h"
#include "platform/RdsDecoder.h"
#include "platform/sim/SimConfig.h"

namespace efir::sim {

class SimRadio : public RadioReceiver {
  public:
    explicit SimRadio(std::vector<FmStation> stations);

    std::optional<int> signal() override;
    RadioBand band() override { return {6400, 10800}; }
    std::chrono::milliseconds settleTime() override { return {}; }  // at once
    void setRdsListener(std::function<void(const StationText&)> listener) override;
    // The radio now hears frequency (10 kHz units).
    void tuned(int32_t frequency);

  private:
    const std::vector<FmStation> stations_;
    std::function<void(const StationText&)> listener_;
    int32_t frequency_ = 0;  // 10 kHz units; 0: none heard
    RdsDecoder decoder_;
};

}  // namespace efir::sim
