/*
 * Checks the mapping from a TV channel number to its vision carrier in hertz, with a table of
 * known pairs and a list of numbers that must give no value.
 */
#include <gtest/gtest.h>

#include "platform/ChannelPlan.h"

namespace efir {
namespace {

TEST(ChannelPlan, VisionCarriersOfTheRussianBands) {
    struct Case {
        int32_t channel;
        int64_t hz;
    } cases[] = {
        {1, 49'750'000},   {2, 59'250'000},   {3, 77'250'000},   {4, 85'250'000},
        {5, 93'250'000},   {6, 175'250'000},  {7, 183'250'000},  {8, 191'250'000},
        {9, 199'250'000},  {10, 207'250'000}, {11, 215'250'000}, {12, 223'250'000},
        {21, 471'250'000}, {22, 479'250'000}, {39, 615'250'000}, {60, 783'250'000},
        {69, 855'250'000},
    };
    for (const auto& c : cases) {
        const auto hz = channel_plan::visionCarrierHz(c.channel);
        // Stops the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(hz.has_value()) << c.channel;
        EXPECT_EQ(*hz, c.hz) << c.channel;
    }
}

TEST(ChannelPlan, NumbersThatNameNoChannel) {
    // 0 and 70 lie just outside the range, 13 to 20 in the gap between channels 12 and 21.
    for (int32_t channel : {-1, 0, 13, 16, 20, 70, 100})
        EXPECT_FALSE(channel_plan::visionCarrierHz(channel).has_value()) << channel;
}

}  // namespace
}  // namespace efir
