#pragma once
// The tuner chip's divider for an FM frequency. Its values were worked out in x87 extended
// precision (64-bit significands), whose last rounding decides the divider at thousands of
// frequencies; where long double is that format it is used as it is, elsewhere the same
// arithmetic is carried out with integers.

#include <cfloat>
#include <cstdint>

namespace efir {

// The divider, 15 bits, for a frequency in 10 kHz units within the tuner's range, with a
// band's intermediate frequency (MHz) and divider steps per MHz.
uint16_t radioDivider(int32_t frequency, double intermediateFrequency, int32_t stepsPerMHz);

// The same, with integer arithmetic only, so any platform with IEEE doubles gives the same
// bytes. It holds while the scaled sums fit 64 bits, as they do over the tuner's range.
uint16_t integerRadioDivider(int32_t frequency, double intermediateFrequency, int32_t stepsPerMHz);

#if LDBL_MANT_DIG == 64
// The same, in x87 extended precision.
uint16_t extendedRadioDivider(int32_t frequency, double intermediateFrequency, int32_t stepsPerMHz);
#endif

}  // namespace efir
