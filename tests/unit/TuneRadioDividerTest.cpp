#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "radio/RadioDivider.h"
#include "radio/TuneRadio.h"

namespace efir {
namespace {

TEST(RadioDivider, IntegerPathSendsTheExtendedPrecisionBytesAtEveryFrequency) {
#if LDBL_MANT_DIG == 64
    // Every intermediate frequency and every number of steps per MHz the bands use, in all pairs,
    // so the integer path is checked beyond the pairs the band table happens to join.
    constexpr double kIntermediateFrequencies[] = {10.7, 32.25};
    constexpr int32_t kStepsPerMHz[] = {20, 32, 16};
    for (double intermediate : kIntermediateFrequencies) {
        for (int32_t steps : kStepsPerMHz) {
            int mismatches = 0;
            for (int32_t f = kMinRadioFrequency; f <= kMaxRadioFrequency; ++f) {
                const uint16_t extended = extendedRadioDivider(f, intermediate, steps);
                const uint16_t integer = integerRadioDivider(f, intermediate, steps);
                if (extended != integer && ++mismatches <= 5)
                    ADD_FAILURE() << "F " << f << " IF " << intermediate << " M " << steps
                                  << ": extended " << extended << ", integer " << integer;
            }
            EXPECT_EQ(mismatches, 0) << "IF " << intermediate << " M " << steps;
        }
    }
#else
    GTEST_SKIP() << "long double is not the x87 extended format here";
#endif
}

// Where the double nearest F / 100 decides: in band 2 the exact value is whole at F mod 25 = 15,
// and the double lies below F / 100 at 25615 and above it at 19515.
TEST(RadioDivider, IntegerPathWhereTheDoubleFrequencyDecides) {
    struct Case {
        int32_t frequency;
        double intermediate;
        int32_t steps;
        uint16_t divider;
    } cases[] = {
        {6400, 10.7, 20, 1494},   {10660, 10.7, 20, 2346},  {11020, 32.25, 32, 4559},
        {19515, 32.25, 16, 3639}, {25615, 32.25, 16, 4614}, {80000, 32.25, 16, 13316},
    };
    for (const Case& c : cases)
        EXPECT_EQ(integerRadioDivider(c.frequency, c.intermediate, c.steps), c.divider)
            << c.frequency;
}

// In the tuner's range the last rounding never changes the whole part, so these inputs go
// beyond it: 4096 MHz with M = 1 and an IF that is a multiple of 2^-51, chosen so that the
// exact sum falls 0.2 × 2^-51 short of 4099, which rounds to 4099 in 64 bits; one step of the
// IF less, it falls 1.2 × 2^-51 short and stays below.
TEST(RadioDivider, IntegerPathRoundsTheLastAdditionAsExtendedPrecisionDoes) {
    constexpr uint64_t kShortOf4099 = 2026619832316723;  // floor(0.9 × 2^51)
    const auto intermediate = [](uint64_t units) {
        return std::ldexp(static_cast<double>((uint64_t{2} << 51) + units - (uint64_t{1} << 46)),
                          -51);  // 2 + units × 2^-51 - 1/32
    };
    struct Case {
        uint64_t units;
        uint16_t divider;
    } cases[] = {{kShortOf4099 - 1, 4098}, {kShortOf4099, 4099}, {kShortOf4099 + 1, 4099}};
    for (const Case& c : cases) {
        EXPECT_EQ(integerRadioDivider(409600, intermediate(c.units), 1), c.divider) << c.units;
#if LDBL_MANT_DIG == 64
        EXPECT_EQ(extendedRadioDivider(409600, intermediate(c.units), 1), c.divider) << c.units;
#endif
    }
}

}  // namespace
}  // namespace efir
