#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/gst/FrameSlots.h"

namespace efir {
namespace {

constexpr int64_t kStart = 5'000'000'000;
constexpr int64_t kPeriod = 40'000'000;  // ns, 25 frames a second

struct Placed {
    int64_t slot;
    int64_t repeats;
    bool operator==(const Placed&) const = default;
};

// Each frame placed and, when it has a place, filled, as a recording does.
std::vector<std::optional<Placed>> placeAll(FrameSlots& slots,
                                            const std::vector<int64_t>& captureTimes) {
    std::vector<std::optional<Placed>> placed;
    for (int64_t time : captureTimes) {
        const auto placement = slots.place(time);
        if (placement) {
            slots.fill(*placement);
            placed.push_back(Placed{placement->slot, placement->repeats});
        } else {
            placed.push_back(std::nullopt);
        }
    }
    return placed;
}

TEST(FrameSlots, FramesGoToTheNearestSlotAndGapsAreFilledFromTheFrameBefore) {
    FrameSlots slots(kStart, 25, 1);
    constexpr int64_t kFirst = kStart + 3'000'000;  // slot 0: the card's grid, not the start's
    const auto placed = placeAll(slots, {
                                            kStart - 1,  // before the start
                                            kFirst,
                                            kFirst + kPeriod - 19'000'000,      // slot 1, early
                                            kFirst + kPeriod + 5'000'000,       // slot 1 again
                                            kFirst + 4 * kPeriod,               // 2 and 3 lost
                                            kFirst + 5 * kPeriod + 20'000'001,  // rounds to 6
                                            kFirst + 7 * kPeriod,
                                        });
    const std::vector<std::optional<Placed>> expected = {
        std::nullopt, Placed{0, 0}, Placed{1, 0}, std::nullopt,
        Placed{4, 2}, Placed{6, 1}, Placed{7, 0},
    };
    EXPECT_EQ(placed, expected);
}

TEST(FrameSlots, EachFrameKeepsItsCaptureTimeInTheFile) {
    // A start between two frames of the card: the file's frames are where they were captured,
    // whatever the phase, so the picture stays in sync with the sound.
    for (const int64_t phase : {int64_t{1}, int64_t{13'000'000}, int64_t{19'999'999},
                                int64_t{20'000'001}, int64_t{39'999'999}}) {
        FrameSlots slots(kStart, 25, 1);
        for (int k = 0; k < 3; ++k) {
            const int64_t captured = kStart + phase + k * kPeriod;
            const auto placement = slots.place(captured);
            ASSERT_TRUE(placement);
            slots.fill(*placement);
            EXPECT_EQ(slots.time(placement->slot), captured - kStart) << phase;
        }
    }
}

TEST(FrameSlots, AFirstFrameAfterTheStartOpensTheFileWithoutRepeats) {
    FrameSlots slots(kStart, 25, 1);
    EXPECT_EQ(placeAll(slots, {kStart + 10 * kPeriod, kStart + 12 * kPeriod}),
              (std::vector<std::optional<Placed>>{Placed{0, 0}, Placed{2, 1}}));
    EXPECT_EQ(slots.time(0), 10 * kPeriod);
}

TEST(FrameSlots, AFrameNotFilledLeavesItsSlotForTheNext) {
    FrameSlots slots(kStart, 25, 1);
    slots.fill(*slots.place(kStart));
    // Placed but dropped: the next frame fills the slot with a repeat.
    ASSERT_TRUE(slots.place(kStart + kPeriod));
    const auto next = slots.place(kStart + 2 * kPeriod);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->slot, 2);
    EXPECT_EQ(next->repeats, 1);
}

TEST(FrameSlots, SlotTimesFollowTheRateExactly) {
    struct Case {
        int numerator, denominator;
        int64_t slot;
        int64_t time;
    } cases[] = {
        {25, 1, 1, 40'000'000},
        {25, 1, 90'000, 3'600'000'000'000},
        {30000, 1001, 1, 33'366'666},
        {30000, 1001, 107'892, 3'599'996'400'000},  // an hour at NTSC rate, without drift
    };
    for (const auto& c : cases) {
        FrameSlots slots(kStart, c.numerator, c.denominator);
        slots.fill(*slots.place(kStart));
        EXPECT_EQ(slots.time(c.slot), c.time) << c.numerator << "/" << c.denominator;
        const auto placement = slots.place(kStart + c.time);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->slot, c.slot) << c.numerator << "/" << c.denominator;
    }
}

}  // namespace
}  // namespace efir
