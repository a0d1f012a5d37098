#include "platform/TunerChip.h"

namespace efir {

namespace {

// Divider steps per MHz for the control bytes the chip knows; 0 for any other.
int32_t stepsPerMHz(uint8_t control) {
    switch (control) {
        case 0x8A:
            return 32;
        case 0x8C:
            return 20;
        case 0x8E:
            return 16;
        default:
            return 0;
    }
}

// The FM band switch selects the 10.7 MHz IF; every other setting the 32.25 MHz TV IF.
int32_t intermediateFrequency(uint8_t bandSwitch) {  // 10 kHz units
    return bandSwitch == 0xA7 ? 1070 : 3225;
}

}  // namespace

void TunerChip::write(std::span<const uint8_t> data) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        if (data[i] & 0x80) {
            control_ = data[i];
            bandSwitch_ = data[i + 1];
        } else {
            divider_ = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
        }
    }
}

int32_t TunerChip::frequency() const {
    if (!control_ || !divider_) return 0;
    const int32_t steps = stepsPerMHz(*control_);
    if (steps == 0) return 0;
    // divider * 100 / steps in 10 kHz units, rounded to nearest with halves up.
    const int32_t oscillator = (*divider_ * 200 + steps) / (2 * steps);
    return oscillator - intermediateFrequency(bandSwitch_);
}

int64_t TunerChip::stepHertz() const {
    if (!control_ || !divider_) return 0;
    const int32_t steps = stepsPerMHz(*control_);
    return steps == 0 ? 0 : 1'000'000 / steps;
}

int32_t TunerChip::frequencyMeant(int32_t meant) const {
    const int64_t step = stepHertz();
    const int64_t off = hertz() - int64_t{meant} * 10'000;
    if (meant != 0 && step != 0 && off * 2 > -3 * step && off * 2 < 3 * step) return meant;
    return frequency();
}

int64_t TunerChip::hertz() const {
    const int64_t step = stepHertz();
    if (step == 0) return 0;
    return *divider_ * step - int64_t{intermediateFrequency(bandSwitch_)} * 10'000;
}

}  // namespace efir
