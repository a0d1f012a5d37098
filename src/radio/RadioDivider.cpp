#include "radio/RadioDivider.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace efir {

namespace {

// A positive double as significand × 2^exponent, the significand a whole number below 2^53.
struct Binary {
    uint64_t significand;
    int exponent;
};

Binary binaryOf(double value) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // in [0.5, 1), exact
    return {static_cast<uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// The extended-precision value nearest 0.1 is 0xCCCCCCCCCCCCCCCD × 2^-67.
constexpr uint64_t kTenthSignificand = 0xCCCCCCCCCCCCCCCDull;
constexpr int kTenthExponent = -67;

}  // namespace

#if LDBL_MANT_DIG == 64
uint16_t extendedRadioDivider(int32_t frequency, double intermediateFrequency,
                              int32_t stepsPerMHz) {
    // The double nearest F / 100 MHz, formed through whole kHz rounded to 10 kHz.
    const double quotient = frequency / 100.0;
    const auto kilohertz = static_cast<int64_t>(static_cast<long double>(quotient) * 1000.0L);
    const int64_t rounded = (kilohertz + 5) - (kilohertz + 5) % 10;
    const double mhz = static_cast<double>(rounded) / 1000.0;

    const long double value =
        ((static_cast<long double>(mhz) + static_cast<long double>(intermediateFrequency)) +
         0.03125L) *
            stepsPerMHz +
        0.1L;
    return static_cast<uint16_t>(static_cast<int64_t>(value) & 0x7FFF);
}
#endif

// Every step of the extended-precision evaluation above, in integers. Only the last addition
// rounds there: F / 100 below 2^10 has a significand m below 2^53, so m × 1000 fits 64 bits;
// f and IF are multiples of 2^-49 below 2^10, so (f + IF) + 1/32 fits 59 bits and its product
// with M (at most 32) fits 64. Adding 0.1 then rounds to 64 significant bits, to nearest even.
uint16_t integerRadioDivider(int32_t frequency, double intermediateFrequency, int32_t stepsPerMHz) {
    const Binary quotient = binaryOf(frequency / 100.0);
    const uint64_t kilohertz = (quotient.significand * 1000) >> -quotient.exponent;
    const uint64_t rounded = (kilohertz + 5) - (kilohertz + 5) % 10;
    const Binary mhz = binaryOf(static_cast<double>(rounded) / 1000.0);
    const Binary intermediate = binaryOf(intermediateFrequency);

    // ((f + IF) + 1/32) × M exactly, in units of 2^-scale.
    const int scale = std::max({-mhz.exponent, -intermediate.exponent, 5});
    const uint64_t sum = (mhz.significand << (scale + mhz.exponent)) +
                         (intermediate.significand << (scale + intermediate.exponent)) +
                         (uint64_t{1} << (scale - 5));
    const uint64_t product = sum * static_cast<uint64_t>(stepsPerMHz);

    // Plus 0.1, kept as whole part and a fraction in units of 2^-63 (the tenth's lowest four
    // bits go to the sticky bit; they lie below any bit that rounding keeps here).
    const uint64_t fraction = ((product & ((uint64_t{1} << scale) - 1)) << (63 - scale)) +
                              (kTenthSignificand >> (-63 - kTenthExponent));
    const bool sticky = (kTenthSignificand & ((uint64_t{1} << (-63 - kTenthExponent)) - 1)) != 0;
    const uint64_t whole = (product >> scale) + (fraction >> 63);

    // A sum in [2^(b-1), 2^b) keeps bits down to 2^(b-64), that is 2^(b-1) units of 2^-63.
    const uint64_t unit = uint64_t{1} << (std::bit_width(whole) - 1);
    const uint64_t below = fraction & (unit - 1);
    const uint64_t half = unit / 2;
    const bool up = below > half || (below == half && (sticky || (fraction & unit) != 0));
    const uint64_t kept = fraction - below + (up ? unit : 0);
    const uint64_t divider = (product >> scale) + (kept >> 63);
    return static_cast<uint16_t>(divider & 0x7FFF);
}

uint16_t radioDivider(int32_t frequency, double intermediateFrequency, int32_t stepsPerMHz) {
#if LDBL_MANT_DIG == 64
    return extendedRadioDivider(frequency, intermediateFrequency, stepsPerMHz);
#else
    return integerRadioDivider(frequency, intermediateFrequency, stepsPerMHz);
#endif
}

}  // namespace efir
