#pragma once
// The tuner chip at I2C address 0xC2: a synthesizer programmed with a band pair (control
// byte, band-switch byte) and a 15-bit divider. It tunes to divider / steps-per-MHz - IF,
// where the control byte sets the step and the band-switch byte the IF. The simulated card
// models it with this; the V4L2 bus uses it to turn the radio's transactions back into the
// frequency they program.

#include <cstdint>
#include <optional>
#include <span>

namespace efir {

class TunerChip {
  public:
    // The data bytes of one write transaction, taken in pairs: a first byte with its top bit
    // set is a band pair, clear a divider pair (high byte first). An odd last byte is ignored.
    void write(std::span<const uint8_t> data);

    // The frequency tuned to, in 10 kHz units rounded to nearest (halves up); 0 until both a
    // band pair and a divider have arrived, or while the control byte selects no known step.
    int32_t frequency() const;
    // The frequency the radio logic says it means (10 kHz units) when the program lands within
    // its rounding of it, else frequency(): the logic rounds up to the chip's next step and a
    // little beyond (up to 1.1 steps of 31.25 kHz), so what it means lies within a step and a
    // half of what the chip was given; farther off, the bytes came from elsewhere.
    int32_t frequencyMeant(int32_t meant) const;

  private:
    // The frequency exactly, in Hz, and the size of one divider step; both 0 where
    // frequency() is.
    int64_t hertz() const;
    int64_t stepHertz() const;

    std::optional<uint8_t> control_;
    uint8_t bandSwitch_ = 0;
    std::optional<uint16_t> divider_;
};

}  // namespace efir
