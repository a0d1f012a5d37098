#pragma once
// The card's one clock. The picture's frames and the sound's samples are both counted from the
// card's epoch (steady_clock when the card came up): frames on a grid of 40 ms, samples at
// 44100 a second, so a frame and a sample taken at the same instant carry the same time, and a
// whole second of the card is both a frame and a sample.

#include <chrono>
#include <cstdint>
#include <ratio>

#include "platform/sim/SimPins.h"

namespace efir::sim {

class SimCardClock {
  public:
    using Clock = std::chrono::steady_clock;
    using FrameTicks = std::chrono::duration<int64_t, std::ratio<kFrameTime, 10'000'000>>;
    using SampleTicks = std::chrono::duration<double, std::ratio<1, 44100>>;
    static constexpr int kSampleRate = SampleTicks::period::den;  // sound frames per second

    explicit SimCardClock(Clock::time_point epoch = Clock::now()) : epoch_(epoch) {}

    Clock::time_point epoch() const { return epoch_; }
    // The frame instants at or after t, and at or before it.
    Clock::time_point nextFrame(Clock::time_point t) const;
    Clock::time_point lastFrame(Clock::time_point t) const;
    bool onWholeSecond(Clock::time_point t) const;

    // Sound samples since the epoch; between two samples, the fraction of the way.
    double samplePosition(Clock::time_point t) const;
    Clock::time_point instantOf(double samplePosition) const;

    // An instant as a captureTime: ns since steady_clock's zero.
    static int64_t captureTime(Clock::time_point t);

  private:
    Clock::time_point epoch_;
};

}  // namespace efir::sim
