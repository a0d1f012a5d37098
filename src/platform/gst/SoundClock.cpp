#include "platform/gst/SoundClock.h"

#include <algorithm>
#include <cmath>

namespace efir {

namespace {

constexpr double kNanosPerSecond = 1e9;
// Capture times scatter by milliseconds; fitted over a minute they give the rate within a few
// parts per million while still following a crystal that warms up.
constexpr double kWindow = 60;
constexpr double kMinimumSpan = 5;  // seconds of blocks before the fit replaces the nominal rate
constexpr double kFitInterval = 1;
// The output's lead or lag against the clock is worn off over this many seconds, never faster
// than kMaximumCorrection (500 ppm: far below what an ear notices as pitch).
constexpr double kCorrectionTime = 10;
constexpr double kMaximumCorrection = 500e-6;
// A block this much later than its frames say came after frames the device lost.
constexpr double kGap = 0.1;
// The resampler's rates: outputRate times this, so that the ratio moves in steps of 0.2 ppm.
constexpr int kRateScale = 100;

}  // namespace

SoundClock::SoundClock(int64_t startTime, int outputRate)
    : startTime_(startTime), outputRate_(outputRate) {}

std::optional<int64_t> SoundClock::origin() const {
    if (!origin_) return std::nullopt;
    return *origin_ - startTime_;
}

double SoundClock::predictedTime(int64_t index) const {
    return lineTime_ + static_cast<double>(index - lineIndex_) * secondsPerFrame_;
}

SoundClock::Step SoundClock::next(int64_t captureTime, int frames, int rate) {
    Step step;
    step.outRate = outputRate_ * kRateScale;
    step.inRate = step.outRate;
    if (!origin_) {
        // The first frame at or after the start becomes output frame 0.
        const double late = static_cast<double>(startTime_ - captureTime) / kNanosPerSecond;
        step.skip = std::clamp(static_cast<int>(std::ceil(late * rate)), 0, frames);
        if (step.skip == frames) return step;
        origin_ = captureTime + std::llround(step.skip * kNanosPerSecond / rate);
        secondsPerFrame_ = 1.0 / rate;
        lineIndex_ = 0;
        lineTime_ = 0;
    }
    const double time = static_cast<double>(captureTime - *origin_) / kNanosPerSecond;
    // The block's first frame, and how much later than the line it came.
    int64_t index = index_ - step.skip;
    const double late = time - predictedTime(index);
    if (late > kGap) {
        step.silence = std::llround(late / secondsPerFrame_);
        index += step.silence;
    }
    points_.push_back({index, time});
    if (time - lastFit_ >= kFitInterval) fit();

    // Where the output should stand at the next frame fed, against where it stands.
    const double behind = predictedTime(index_) * outputRate_ - position_;
    const double correction = std::clamp(behind / (kCorrectionTime * outputRate_),
                                         -kMaximumCorrection, kMaximumCorrection);
    const double outPerIn = outputRate_ * secondsPerFrame_ * (1 + correction);
    step.inRate = static_cast<int>(std::llround(step.outRate / outPerIn));
    // At exactly 1:1 GstAudioResampler delays its output by half its filter; a ratio a fifth
    // of a part per million away from it is resampled in place like any other.
    if (step.inRate == step.outRate) ++step.inRate;

    const int64_t fed = step.silence + frames - step.skip;
    index_ += fed;
    position_ += static_cast<double>(fed) * step.outRate / step.inRate;
    return step;
}

// Least squares of capture time over device frame, on the window's blocks.
void SoundClock::fit() {
    lastFit_ = points_.back().time;
    while (points_.back().time - points_.front().time > kWindow) points_.pop_front();
    if (points_.back().time - points_.front().time < kMinimumSpan) return;
    const int64_t base = points_.front().index;
    const double n = static_cast<double>(points_.size());
    double sumX = 0, sumY = 0;
    for (const Point& p : points_) {
        sumX += static_cast<double>(p.index - base);
        sumY += p.time;
    }
    const double meanX = sumX / n, meanY = sumY / n;
    double sxx = 0, sxy = 0;
    for (const Point& p : points_) {
        const double x = static_cast<double>(p.index - base) - meanX;
        sxx += x * x;
        sxy += x * (p.time - meanY);
    }
    secondsPerFrame_ = sxy / sxx;
    lineIndex_ = base + std::llround(meanX);
    lineTime_ = meanY + (static_cast<double>(lineIndex_ - base) - meanX) * secondsPerFrame_;
}

}  // namespace efir
