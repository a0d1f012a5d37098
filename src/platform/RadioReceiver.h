#pragma once
// What a card's radio receives besides its sound: the signal, the band it receives, and the
// station's RDS. The radio logic tunes through the I2C requests (DeviceIo); this is heard
// beside them.
//
// GUI thread; the listener is called there too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/RdsDecoder.h"

namespace efir {

// The FM band the radio receives, within the radio's 64.00 to 800.00 MHz.
struct RadioBand {
    int32_t low;   // 10 kHz units
    int32_t high;  // 10 kHz units
    bool operator==(const RadioBand&) const = default;
};

// What RDS brought on one frequency so far.
struct StationText {
    int32_t frequency;  // 10 kHz units
    RdsText text;
};

class RadioReceiver {
  public:
    virtual ~RadioReceiver() = default;
    // The signal on the frequency tuned last, 0 to 100 (%); nullopt when the card cannot tell.
    virtual std::optional<int> signal() = 0;
    virtual RadioBand band() = 0;
    // How long after a tuning the signal tells of the new frequency.
    virtual std::chrono::milliseconds settleTime() = 0;
    // Called whenever the name or the RadioText of the station tuned changes; empty: none.
    virtual void setRdsListener(std::function<void(const StationText&)> listener) = 0;
};

}  // namespace efir
