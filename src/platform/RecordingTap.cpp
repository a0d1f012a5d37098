#include "platform/RecordingTap.h"

#include <optional>
#include <utility>

namespace efir {

namespace {

// The frame rate the time between two frames says, or none when it says neither: the first
// frame, a stream that stopped and started again, a clock step. Between 25 frames a second
// (40 ms) and 29.97 (33.4 ms) the line lies at 36.7 ms.
std::optional<std::pair<int, int>> frameRateOf(int64_t interval) {
    constexpr int64_t kMs = 1'000'000;
    if (interval > 20 * kMs && interval < 36'700'000) return std::pair{30000, 1001};
    if (interval >= 36'700'000 && interval < 60 * kMs) return std::pair{25, 1};
    return std::nullopt;
}

}  // namespace

void RecordingTap::present(std::shared_ptr<const VideoFrame> frame) {
    const VideoFrame& seen = *frame;
    window_.present(std::move(frame));
    FrameShape shape{seen.format, seen.width, seen.height, seen.interlaced};
    std::function<void()> changed;
    {
        // Under the lock, so that detach() does not return while a frame goes in.
        std::lock_guard lock(mutex_);
        // The rate changes once three intervals in a row say another, so that a late frame
        // does not end a file.
        if (lastCaptureTime_ != 0 && seen.captureTime != 0) {
            const int64_t interval =
                (seen.captureTime - lastCaptureTime_) / (int64_t{seen.droppedBefore} + 1);
            const auto rate = frameRateOf(interval);
            if (rate && *rate != rate_) {
                if (++otherRate_ == 3) {
                    rate_ = *rate;
                    otherRate_ = 0;
                }
            } else if (rate) {
                otherRate_ = 0;
            }
        }
        shape.frameRateNumerator = rate_.first;
        shape.frameRateDenominator = rate_.second;
        lastCaptureTime_ = seen.captureTime;
        lastShape_ = shape;
        if (!recording_ || !picture_) return;
        if (shape == *picture_) {
            recording_->pushFrame(seen);
            return;
        }
        recording_.reset();
        changed = std::exchange(shapeChanged_, {});
    }
    if (changed) changed();
}

void RecordingTap::pushSound(const SoundBlock& block) {
    std::lock_guard lock(mutex_);
    if (recording_) recording_->pushSound(block);
}

std::optional<FrameShape> RecordingTap::lastShape() const {
    std::lock_guard lock(mutex_);
    return lastShape_;
}

void RecordingTap::attach(std::shared_ptr<Recording> recording, std::optional<FrameShape> picture,
                          std::function<void()> shapeChanged) {
    std::lock_guard lock(mutex_);
    recording_ = std::move(recording);
    picture_ = picture;
    shapeChanged_ = std::move(shapeChanged);
}

void RecordingTap::detach() {
    std::lock_guard lock(mutex_);
    recording_.reset();
    shapeChanged_ = {};
}

}  // namespace efir
