#include "platform/ChannelPlan.h"

#include <array>

namespace efir::channel_plan {

namespace {

// R1..R5 sit in the irregular low VHF band; R6..R12 are 8 MHz apart from 175.25 MHz.
constexpr std::array<int64_t, 12> kVhfCarriersHz{
    49'750'000,  59'250'000,  77'250'000,  85'250'000,  93'250'000,  175'250'000,
    183'250'000, 191'250'000, 199'250'000, 207'250'000, 215'250'000, 223'250'000,
};

constexpr int32_t kFirstUhfChannel = 21;
constexpr int64_t kFirstUhfCarrierHz = 471'250'000;
constexpr int64_t kUhfSpacingHz = 8'000'000;

}  // namespace

std::optional<int64_t> visionCarrierHz(int32_t channel) {
    if (channel >= kLowestChannel && channel <= static_cast<int32_t>(kVhfCarriersHz.size()))
        return kVhfCarriersHz[channel - 1];
    if (channel >= kFirstUhfChannel && channel <= kHighestChannel)
        return kFirstUhfCarrierHz + kUhfSpacingHz * (channel - kFirstUhfChannel);
    return std::nullopt;
}

}  // namespace efir::channel_plan
