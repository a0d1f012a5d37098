#pragma once
// IO_WDM, upper half: programs the tuner chip for an FM frequency with a band pair (sent only
// when the band changes) and a divider pair.

#include <cstdint>

#include "platform/DeviceIo.h"
#include "state/AppState.h"

namespace efir {

constexpr int32_t kMinRadioFrequency = 6400;   // 10 kHz units
constexpr int32_t kMaxRadioFrequency = 80000;  // 10 kHz units

// What the chip is sent for a frequency.
struct RadioProgram {
    uint8_t control;
    uint8_t bandSwitch;
    uint16_t divider;  // 15 bits, sent high byte first
};

int32_t clampRadioFrequency(int32_t frequency);

// The band pair and divider for a frequency (clamped first, as TuneRadio does).
RadioProgram radioProgramFor(int32_t frequency);

// Clamps F, stores it in CurrentFrequency, tells the card the frequency it means, sends the band
// pair if it differs from LastBandPair (which takes the new pair even when that write fails) and
// then the divider pair. The result is the divider write's.
bool TuneRadio(AppState& state, DeviceIo& io, int32_t F);

}  // namespace efir
