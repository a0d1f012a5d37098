/*
 * Turns an FM frequency into two byte pairs for the tuner chip and writes them over I2C. TuneRadio
 * clamps the frequency, looks up its row in kBands, has radioDivider work out the divider and
 * sends the band pair only when it changes. AppState holds what carries over between calls:
 * CurrentFrequency and LastBandPair.
 */
#include "radio/TuneRadio.h"

#include <algorithm>
#include <array>

#include "radio/IoWdm.h"
#include "radio/RadioDivider.h"

namespace efir {

namespace {

// Frequencies up to upTo use this band pair and divider rule.
struct RadioBand {
    int32_t upTo;  // 10 kHz units, inclusive
    uint8_t control;
    uint8_t bandSwitch;
    double intermediateFrequency;  // MHz
    int32_t stepsPerMHz;
};

// Rows must stay in ascending order of upTo, as bandFor takes the first that fits: 9000 gets the
// second row, 9001 the third.
constexpr std::array<RadioBand, 6> kBands{{
    {7700, 0x8C, 0xA7, 10.7, 20},
    {9000, 0x8A, 0xA0, 32.25, 32},
    {11000, 0x8C, 0xA7, 10.7, 20},
    {19500, 0x8A, 0xA0, 32.25, 32},
    {46325, 0x8E, 0x90, 32.25, 16},
    {kMaxRadioFrequency, 0x8E, 0x30, 32.25, 16},
}};

const RadioBand& bandFor(int32_t frequency) {
    for (const RadioBand& band : kBands)
        if (frequency <= band.upTo) return band;
    // Reached only by a frequency above the last upTo, which the clamping in radioProgramFor rules
    // out.
    return kBands.back();
}

bool writePair(AppState& state, DeviceIo& io, uint8_t first, uint8_t second) {
    const std::array<uint8_t, 2> bytes{first, second};
    return WriteI2C(io, state.TunerDevice, kTunerChipAddress, bytes, 2);
}

}  // namespace

int32_t clampRadioFrequency(int32_t frequency) {
    return std::clamp(frequency, kMinRadioFrequency, kMaxRadioFrequency);
}

RadioProgram radioProgramFor(int32_t frequency) {
    const int32_t clamped = clampRadioFrequency(frequency);
    const RadioBand& band = bandFor(clamped);
    return {band.control, band.bandSwitch,
            radioDivider(clamped, band.intermediateFrequency, band.stepsPerMHz)};
}

bool TuneRadio(AppState& state, DeviceIo& io, int32_t F) {
    F = clampRadioFrequency(F);
    state.CurrentFrequency = F;
    const RadioProgram program = radioProgramFor(F);
    io.radioFrequencyFollows(F);

    // Both bytes in one value to compare: 0x8C and 0xA7 give 0x8CA7.
    const auto bandPair = static_cast<uint16_t>(program.control * 256 + program.bandSwitch);
    if (bandPair != state.LastBandPair) {
        writePair(state, io, program.control, program.bandSwitch);
        state.LastBandPair = bandPair;
    }
    return writePair(state, io, static_cast<uint8_t>(program.divider >> 8),
                     static_cast<uint8_t>(program.divider & 0xFF));
}

}  // namespace efir
