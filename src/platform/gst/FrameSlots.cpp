/*
 * Turns capture times into slot numbers and slot numbers back into times. place only computes, and
 * fill commits its result. A placement that is never filled therefore leaves the origin and the
 * last slot unchanged.
 */
#include "platform/gst/FrameSlots.h"

namespace efir {

namespace {

constexpr __int128 kNanosPerSecond = 1'000'000'000;

}  // namespace

FrameSlots::FrameSlots(int64_t startTime, int rateNumerator, int rateDenominator)
    : startTime_(startTime), rateNumerator_(rateNumerator), rateDenominator_(rateDenominator) {}

std::optional<FrameSlots::Placement> FrameSlots::place(int64_t captureTime) const {
    if (captureTime < startTime_) return std::nullopt;
    const int64_t origin = origin_.value_or(captureTime);
    if (captureTime < origin) return std::nullopt;
    // The nearest slot: elapsed / period, rounded; 128 bits keep a long recording exact.
    const __int128 period = kNanosPerSecond * rateDenominator_;
    // At 25 frames a second, 95 ms after the origin is 2.375 periods, slot 2; 101 ms is 2.525,
    // slot 3.
    const auto slot = static_cast<int64_t>(
        (__int128(captureTime - origin) * rateNumerator_ + period / 2) / period);
    if (!last_) return Placement{slot, 0, origin};
    if (slot <= *last_) return std::nullopt;
    return Placement{slot, slot - *last_ - 1, origin};
}

void FrameSlots::fill(const Placement& placement) {
    if (!origin_) origin_ = placement.origin;
    last_ = placement.slot;
}

int64_t FrameSlots::time(int64_t slot) const {
    // Multiplying before dividing keeps rounding from adding up: at 30000/1001, slot 30000 starts
    // exactly 1001 s after slot 0.
    return origin_.value_or(startTime_) - startTime_ +
           static_cast<int64_t>(__int128(slot) * kNanosPerSecond * rateDenominator_ /
                                rateNumerator_);
}

}  // namespace efir
