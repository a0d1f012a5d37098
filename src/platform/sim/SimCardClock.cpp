/*
 * Counts from epoch_ and adds it back, so frames and samples share one zero; captureTime alone
 * uses steady_clock's own.
 */
#include "platform/sim/SimCardClock.h"

namespace efir::sim {

// 50 ms after the epoch, nextFrame gives 80 ms and lastFrame 40 ms; an instant on the grid is
// returned as it is by both.
SimCardClock::Clock::time_point SimCardClock::nextFrame(Clock::time_point t) const {
    return epoch_ + std::chrono::ceil<FrameTicks>(t - epoch_);
}

SimCardClock::Clock::time_point SimCardClock::lastFrame(Clock::time_point t) const {
    return epoch_ + std::chrono::floor<FrameTicks>(t - epoch_);
}

bool SimCardClock::onWholeSecond(Clock::time_point t) const {
    return (t - epoch_) % std::chrono::seconds(1) == Clock::duration::zero();
}

double SimCardClock::samplePosition(Clock::time_point t) const {
    return std::chrono::duration_cast<SampleTicks>(t - epoch_).count();
}

SimCardClock::Clock::time_point SimCardClock::instantOf(double samplePosition) const {
    return epoch_ + std::chrono::round<Clock::duration>(SampleTicks(samplePosition));
}

int64_t SimCardClock::captureTime(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace efir::sim
