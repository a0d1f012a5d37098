#include "platform/RecordingTap.h"

#include <utility>

namespace efir {

void RecordingTap::present(std::shared_ptr<const VideoFrame> frame) {
    const VideoFrame& seen = *frame;
    window_.present(std::move(frame));
    const FrameShape shape{seen.format, seen.width, seen.height, seen.interlaced};
    std::function<void()> changed;
    {
        // Under the lock, so that detach() does not return while a frame goes in.
        std::lock_guard lock(mutex_);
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
