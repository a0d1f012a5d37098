/*
 * Checks how a radio frequency, in hundredths of a MHz, becomes bytes on the tuner's I2C bus.
 * TuneRadio clamps the frequency, stores it in the AppState, sends the band pair if it differs
 * from LastBandPair, and then sends the divider, whose success is its result. The tests run it on
 * a ScriptedDeviceIo, which records the requests and can fail a chosen one by its number, counted
 * from 1. The last test compares radioProgramFor at each frequency in range with a divider worked
 * out in integers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "radio/IoWdm.h"
#include "radio/TuneRadio.h"
#include "support/ScriptedDeviceIo.h"

namespace efir {
namespace {

using test::ScriptedDeviceIo;
using Transactions = std::vector<std::vector<uint8_t>>;

// An arbitrary value; what matters is that every request carries it, which the first test checks.
constexpr DeviceHandle kDevice = 0x77;

struct Fixture {
    Fixture() { state.TunerDevice = kDevice; }
    AppState state;
    ScriptedDeviceIo io;
};

TEST(TuneRadio, WorkedValuesFromAFreshStart) {
    struct Row {
        int32_t frequency;
        uint8_t control, bandSwitch;
        uint16_t divider;
        // The divider's two bytes in sending order, high first. For 6400 it is (64 + 10.7 + 1/32)
        // * 20 + 0.1 = 1494.725, cut to 1494 = 0x05D6.
        uint8_t high, low;
    } rows[] = {
        {6400, 0x8C, 0xA7, 1494, 0x05, 0xD6},  {7700, 0x8C, 0xA7, 1754, 0x06, 0xDA},
        {7701, 0x8A, 0xA0, 3497, 0x0D, 0xA9},  {9000, 0x8A, 0xA0, 3913, 0x0F, 0x49},
        {9001, 0x8C, 0xA7, 2014, 0x07, 0xDE},  {10660, 0x8C, 0xA7, 2346, 0x09, 0x2A},
        {11000, 0x8C, 0xA7, 2414, 0x09, 0x6E}, {11001, 0x8A, 0xA0, 4553, 0x11, 0xC9},
        {11020, 0x8A, 0xA0, 4559, 0x11, 0xCF}, {19500, 0x8A, 0xA0, 7273, 0x1C, 0x69},
        {19501, 0x8E, 0x90, 3636, 0x0E, 0x34}, {19515, 0x8E, 0x90, 3639, 0x0E, 0x37},
        {25615, 0x8E, 0x90, 4614, 0x12, 0x06}, {46325, 0x8E, 0x90, 7928, 0x1E, 0xF8},
        {46326, 0x8E, 0x30, 7928, 0x1E, 0xF8}, {80000, 0x8E, 0x30, 13316, 0x34, 0x04},
    };
    for (const Row& row : rows) {
        const RadioProgram program = radioProgramFor(row.frequency);
        EXPECT_EQ(program.control, row.control) << row.frequency;
        EXPECT_EQ(program.bandSwitch, row.bandSwitch) << row.frequency;
        EXPECT_EQ(program.divider, row.divider) << row.frequency;

        Fixture fx;
        EXPECT_TRUE(TuneRadio(fx.state, fx.io, row.frequency)) << row.frequency;
        EXPECT_EQ(fx.io.transactions(),
                  (Transactions{{0xC2, row.control, row.bandSwitch}, {0xC2, row.high, row.low}}))
            << row.frequency;
        // The pair is remembered as one number with the control byte on top: 0x8C and 0xA7 give
        // 0x8CA7.
        EXPECT_EQ(fx.state.LastBandPair, row.control * 256 + row.bandSwitch) << row.frequency;
        EXPECT_EQ(fx.state.CurrentFrequency, row.frequency);
        for (const auto& r : fx.io.requests) EXPECT_EQ(r.device, kDevice);
    }
}

// A pair is sent only when it differs from the last one, so equal pairs on both sides of an edge
// would make the crossing invisible to the tuner. From 7700 to 7701, for instance, it goes from
// 0x8CA7 to 0x8AA0.
TEST(TuneRadio, NeighboursAcrossEachRangeEdgeHaveDifferentBandPairs) {
    for (int32_t last : {7700, 9000, 11000, 19500, 46325}) {
        const RadioProgram below = radioProgramFor(last);
        const RadioProgram above = radioProgramFor(last + 1);
        EXPECT_NE(below.control * 256 + below.bandSwitch, above.control * 256 + above.bandSwitch)
            << last;
    }
}

// What counts is the pair, not the range: 6400 and 10660 lie in different ranges but share 0x8CA7,
// so the second call sends its divider alone. The divider goes out on every call, even for an
// unchanged frequency.
TEST(TuneRadio, SendsTheBandPairOnlyWhenItChanges) {
    struct Case {
        const char* name;
        uint16_t lastBandPair;
        std::vector<int32_t> frequencies;
        Transactions written;
    } cases[] = {
        {"same pair across separate ranges",
         0,
         {6400, 10660},
         {{0xC2, 0x8C, 0xA7}, {0xC2, 0x05, 0xD6}, {0xC2, 0x09, 0x2A}}},
        {"new pair inside band 2",
         0,
         {46325, 46326},
         {{0xC2, 0x8E, 0x90}, {0xC2, 0x1E, 0xF8}, {0xC2, 0x8E, 0x30}, {0xC2, 0x1E, 0xF8}}},
        {"mode switch sequence after band 1",
         0x8CA7,
         {6400, 11020, 10660},
         {{0xC2, 0x05, 0xD6},
          {0xC2, 0x8A, 0xA0},
          {0xC2, 0x11, 0xCF},
          {0xC2, 0x8C, 0xA7},
          {0xC2, 0x09, 0x2A}}},
        {"same frequency twice",
         0,
         {8830, 8830},
         {{0xC2, 0x8A, 0xA0}, {0xC2, 0x0F, 0x12}, {0xC2, 0x0F, 0x12}}},
    };
    for (const Case& c : cases) {
        Fixture fx;
        // Presetting the pair acts as if the tuner had already been programmed with it; with
        // 0x8CA7 the first call for 6400 sends no band pair.
        fx.state.LastBandPair = c.lastBandPair;
        for (int32_t f : c.frequencies) EXPECT_TRUE(TuneRadio(fx.state, fx.io, f)) << c.name;
        EXPECT_EQ(fx.io.transactions(), c.written) << c.name;
    }
}

// Checks the order on the wire: each transaction is framed by its own start and stop and opens
// with the address byte 0xC2, and the band pair comes before the divider.
TEST(TuneRadio, RightAfterStartTwoTransactionsOfFiveRequests) {
    Fixture fx;
    EXPECT_TRUE(TuneRadio(fx.state, fx.io, 10660));
    const std::vector<std::pair<uint32_t, uint8_t>> expected{
        {I2cStart, 0},        {I2cWriteByte, 0xC2}, {I2cWriteByte, 0x8C}, {I2cWriteByte, 0xA7},
        {I2cStop, 0},         {I2cStart, 0},        {I2cWriteByte, 0xC2}, {I2cWriteByte, 0x09},
        {I2cWriteByte, 0x2A}, {I2cStop, 0}};
    EXPECT_EQ(fx.io.busEvents(), expected);
}

// A negative frequency goes to the lower limit and does not lose its sign: -10660 tunes 6400, not
// 10660. The int32_t limits would expose arithmetic done before the clamping.
TEST(TuneRadio, ClampsIntoTheTunersRange) {
    struct Case {
        int32_t asked, tuned;
    } cases[] = {{0, 6400},
                 {6399, 6400},
                 {-10660, 6400},
                 {std::numeric_limits<int32_t>::min(), 6400},
                 {90000, 80000},
                 {80001, 80000},
                 {std::numeric_limits<int32_t>::max(), 80000}};
    for (const Case& c : cases) {
        Fixture fx;
        TuneRadio(fx.state, fx.io, c.asked);
        EXPECT_EQ(fx.state.CurrentFrequency, c.tuned) << c.asked;

        // A second, fresh fixture tuned straight to the limit supplies the expected bytes, so the
        // clamped call must match it on the bus as well as in the state.
        Fixture reference;
        TuneRadio(reference.state, reference.io, c.tuned);
        EXPECT_EQ(fx.io.transactions(), reference.io.transactions()) << c.asked;
    }
}

TEST(TuneRadio, FailedBandWriteStillRecordsThePairAndSendsTheDivider) {
    Fixture fx;
    // Requests 1 and 2 are the start and the address byte. The broken transaction is absent from
    // transactions(), which is why only the divider is expected below.
    fx.io.failRequest(3, ERROR_GEN_FAILURE);  // the band pair's first byte
    EXPECT_TRUE(TuneRadio(fx.state, fx.io, 10660));
    EXPECT_EQ(fx.state.LastBandPair, 0x8CA7);
    EXPECT_EQ(fx.io.transactions(), (Transactions{{0xC2, 0x09, 0x2A}}));
}

TEST(TuneRadio, FailedDividerWriteIsFalseButKeepsTheFrequency) {
    Fixture fx;
    // With the pair already current no band write comes first, so the divider's start, address,
    // two bytes and stop are requests 1 to 5.
    fx.state.LastBandPair = 0x8CA7;
    fx.state.CurrentFrequency = 9500;
    fx.io.failRequest(5, ERROR_DEVICE_NOT_CONNECTED);  // the divider's stop
    EXPECT_FALSE(TuneRadio(fx.state, fx.io, 10660));
    EXPECT_EQ(fx.state.CurrentFrequency, 10660);
    // Five requests in all: the failed stop is not followed by another attempt.
    EXPECT_EQ(fx.io.requests.size(), 5u);
}

TEST(TuneRadio, CurrentFrequencyIsStoredBeforeAnythingIsSent) {
    // With no device every request fails; the frequency is stored all the same.
    AppState state;
    ScriptedDeviceIo io;
    io.failRequest(1, ERROR_INVALID_HANDLE);
    io.failRequest(2, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(TuneRadio(state, io, 8830));
    EXPECT_EQ(state.CurrentFrequency, 8830);
    // Each transaction gives up at its first failed request, so the band pair and the divider
    // account for one start each.
    EXPECT_EQ(io.requests.size(), 2u);
}

// The divider worked out exactly, from the exact values of the doubles f and IF, without
// trusting any floating-point arithmetic: floor(((f + IF) + 1/32) * M + 1/10).
struct Dyadic {
    uint64_t mantissa;
    int exponent;  // value = mantissa * 2^exponent
};

// Takes positive values only, since the mantissa is unsigned. frexp gives a fraction from 0.5 up
// to 1, and a double has 53 significant bits, so scaling by 2^53 yields a whole number without
// rounding. For 32.25 the exponent is 6 - 53 = -47.
Dyadic exactValue(double d) {
    int exponent = 0;
    const double fraction = std::frexp(d, &exponent);
    return {static_cast<uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

int64_t exactDivider(double f, double intermediate, int steps) {
    const Dyadic a = exactValue(f);
    const Dyadic b = exactValue(intermediate);
    // The 5 makes sure that 1/32 is a whole number of units, 2^(shift - 5). In the tuner's range
    // the shift is 49 with 10.7 and 47 with 32.25, and the product with the steps stays below
    // 2^61, so 64 bits are enough.
    const int shift = std::max({-a.exponent, -b.exponent, 5});  // common denominator 2^shift
    const uint64_t sum = (a.mantissa << (shift + a.exponent)) +
                         (b.mantissa << (shift + b.exponent)) + (uint64_t{1} << (shift - 5));
    // floor(q / 2^shift + 1/10): the whole part, plus one when the rest reaches 9/10.
    const uint64_t q = sum * static_cast<uint64_t>(steps);
    // The low bits are the fractional part. Testing 10 * rest against 9 avoids adding 1/10, which
    // has no exact binary form. At 256.15 the product is a hair under 4614.9, so the result stays
    // 4614.
    const uint64_t rest = q & ((uint64_t{1} << shift) - 1);
    return static_cast<int64_t>((q >> shift) + (10 * rest >= (uint64_t{9} << shift) ? 1 : 0));
}

// The test's own copy of the ranges, independent of the code it checks. upTo is inclusive and the
// rows must ascend, because the search takes the first one that reaches the frequency. The last
// two rows give the same divider and differ only in the pair sent.
struct ReferenceBand {
    int32_t upTo;
    double intermediate;  // MHz
    int steps;            // per MHz
};
constexpr ReferenceBand kReferenceBands[] = {{7700, 10.7, 20},   {9000, 32.25, 32},
                                             {11000, 10.7, 20},  {19500, 32.25, 32},
                                             {46325, 32.25, 16}, {80000, 32.25, 16}};

// The result is dereferenced without a check for the end, so f must not exceed 80000.
const ReferenceBand& referenceBand(int32_t f) {
    return *std::find_if(std::begin(kReferenceBands), std::end(kReferenceBands),
                         [f](const ReferenceBand& b) { return f <= b.upTo; });
}

TEST(TuneRadio, DividerIsExactAtEveryFrequencyWherePlainDoubleIsNot) {
    int mismatches = 0;
    int plainDoubleDiffers = 0;
    int plainDoubleDiffersOutsideBand2 = 0;
    for (int32_t frequency = 6400; frequency <= 80000; ++frequency) {
        const ReferenceBand& band = referenceBand(frequency);
        const double f = frequency / 100.0;  // the double nearest F / 100
        // The mask keeps 15 bits and changes nothing in this range, where the largest divider is
        // 13316.
        const int64_t exact = exactDivider(f, band.intermediate, band.steps) & 0x7FFF;
        if (radioProgramFor(frequency).divider != exact) {
            if (++mismatches <= 5) ADD_FAILURE() << frequency << " expected " << exact;
        }
        // The same formula with each step rounded to double. Where the exact sum lies just under a
        // whole number, the last addition can round up to it and give a divider one too high.
        const double plain = ((f + band.intermediate) + 0.03125) * band.steps + 0.1;
        if ((static_cast<int64_t>(plain) & 0x7FFF) != exact) {
            ++plainDoubleDiffers;
            if (frequency <= 19500) ++plainDoubleDiffersOutsideBand2;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // An exact count, which shows that the integer reference is needed. It rests on arithmetic in
    // plain double; wider intermediate results could change it.
    EXPECT_EQ(plainDoubleDiffers, 2176);
    EXPECT_EQ(plainDoubleDiffersOutsideBand2, 0);
    EXPECT_EQ(exactDivider(256.15, 32.25, 16), 4614);
    EXPECT_EQ(radioProgramFor(25615).divider, 4614);
}

}  // namespace
}  // namespace efir
