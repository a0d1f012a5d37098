#pragma once
// The broadcast channels of country code 7 (Russia): VHF R1..R12 and UHF 21..69, given by
// their vision carriers. Numbers 13..20 are inside the range but name no channel. One table
// for every backend that turns channel numbers into frequencies.

#include <cstdint>
#include <optional>

namespace efir::channel_plan {

constexpr int32_t kCountryCode = 7;
constexpr int32_t kLowestChannel = 1;
constexpr int32_t kHighestChannel = 69;

// The vision carrier of a channel in Hz; nullopt for a number that names no channel.
std::optional<int64_t> visionCarrierHz(int32_t channel);

}  // namespace efir::channel_plan
