#pragma once
// Keeps a sound device's frames on CLOCK_MONOTONIC, the clock of the picture. A device counts
// time by its own crystal: one that runs 100 parts per million fast gives a third of a second
// too much sound an hour. SoundClock learns how many device frames arrive per clock second from
// the blocks' capture times over a long window and tells the resampler, block by block, the
// ratio that turns them into exactly outputRate frames per clock second, with a small correction
// that wears off what the output has gained or lost against the clock.

#include <cstdint>
#include <deque>
#include <optional>

namespace efir {

class SoundClock {
  public:
    // startTime: ns on the blocks' clock, output frame 0 at the earliest; outputRate: frames per
    // clock second.
    SoundClock(int64_t startTime, int outputRate);

    struct Step {
        int skip = 0;         // device frames at the block's start to leave out (before the start)
        int64_t silence = 0;  // device frames lost just before the block, to resample as silence
        // What remains of the block goes through the resampler at inRate:outRate.
        int inRate = 0;
        int outRate = 0;
    };
    // The next block: frames device frames, the first captured at captureTime (ns); rate: the
    // device's frames per second as it counts them.
    Step next(int64_t captureTime, int frames, int rate);

    // When output frame 0 was captured: ns after the start; nullopt until a block is kept.
    std::optional<int64_t> origin() const;

  private:
    struct Point {
        int64_t index;  // device frame, counted from output frame 0's
        double time;    // when it was captured: seconds after output frame 0
    };
    double predictedTime(int64_t index) const;
    void fit();

    const int64_t startTime_;
    const int outputRate_;
    std::optional<int64_t> origin_;  // ns on the blocks' clock
    int64_t index_ = 0;              // device frames fed to the resampler
    double position_ = 0;            // output frames
    // The blocks' capture times over the window, and the line fitted through them.
    std::deque<Point> points_;
    double lastFit_ = 0;     // seconds after output frame 0
    int64_t lineIndex_ = 0;  // the line: lineTime_ at lineIndex_,
    double lineTime_ = 0;
    double secondsPerFrame_ = 0;  // rising this much a device frame
};

}  // namespace efir
