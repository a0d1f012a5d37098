/*
 * Checks the two grids a SimCardClock lays from its epoch, 25 frames and 44100 samples a second.
 * Expected frame times are offsets from the epoch, and nextFrame and lastFrame agree when the
 * instant lies on the grid.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/sim/SimCardClock.h"

namespace efir::sim {
namespace {

using namespace std::chrono_literals;
using Clock = SimCardClock::Clock;

TEST(SimCardClock, FramesOnAGridOfFortyMillisecondsFromTheEpoch) {
    // Not a multiple of 40 ms, so a grid counted from the clock's own zero instead of this epoch
    // would fail.
    const Clock::time_point epoch{123'456'789'012ns};
    const SimCardClock clock(epoch);
    struct Case {
        Clock::duration at;
        Clock::duration next, last;
        bool wholeSecond;
    } cases[] = {
        {0ns, 0ns, 0ns, true},
        {1ns, 40ms, 0ms, false},
        {40ms - 1ns, 40ms, 0ms, false},
        {40ms, 40ms, 40ms, false},
        {960ms, 960ms, 960ms, false},
        {999ms, 1000ms, 960ms, false},
        {1s, 1s, 1s, true},
        {3600s + 20ms, 3600s + 40ms, 3600s, false},
        {7200s, 7200s, 7200s, true},
    };
    for (const Case& c : cases) {
        const auto t = epoch + c.at;
        EXPECT_EQ(clock.nextFrame(t) - epoch, c.next) << c.at.count();
        EXPECT_EQ(clock.lastFrame(t) - epoch, c.last) << c.at.count();
        EXPECT_EQ(clock.onWholeSecond(t), c.wholeSecond) << c.at.count();
    }
}

TEST(SimCardClock, SamplesAtTheSoundsRateFromTheSameEpoch) {
    const Clock::time_point epoch{987'654'321'000ns};
    const SimCardClock clock(epoch);
    EXPECT_EQ(SimCardClock::kSampleRate, 44100);
    EXPECT_DOUBLE_EQ(clock.samplePosition(epoch), 0);
    EXPECT_DOUBLE_EQ(clock.samplePosition(epoch + 1s), 44100);
    EXPECT_DOUBLE_EQ(clock.samplePosition(epoch + 40ms), 1764);  // a frame, to the sample
    // 11338 ns * 44100 / 1e9 is 0.500006: positions between samples keep their fraction.
    EXPECT_NEAR(clock.samplePosition(epoch + 11338ns), 0.5, 1e-4);
    EXPECT_EQ(clock.instantOf(44100 * 3600.0), epoch + 3600s);
    EXPECT_EQ(clock.instantOf(441), epoch + 10ms);
    EXPECT_EQ(clock.instantOf(1), epoch + 22676ns);  // to the nearest ns
    // captureTime counts from the clock's own zero, not from the epoch: 987'654'321'000 +
    // 10'000'000 ns.
    EXPECT_EQ(SimCardClock::captureTime(epoch + 10ms), 987'664'321'000);
}

}  // namespace
}  // namespace efir::sim
