#pragma once
// Where a recording takes the card's frames and sound: the frames on their way to the video
// window pass through here (the window gets each first), and the sound capture's blocks come
// here, so that the recording gets exactly what the card delivered, with its capture times.
//
// Threads: present, clear and pushSound on the capture threads; the rest on the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Recorder.h"
#include "platform/SoundCapture.h"
#include "platform/VideoSink.h"

namespace efir {

// What a recording's picture is made of; a frame of another shape starts the next file.
struct FrameShape {
    PixelFormat format = PixelFormat::YUY2;
    int width = 0;   // pixels
    int height = 0;  // pixels
    bool interlaced = false;
    // Frames a second, as the card delivers them: 25 (50 fields) or 30000/1001 (59.94 fields).
    int frameRateNumerator = 25;
    int frameRateDenominator = 1;

    bool operator==(const FrameShape&) const = default;
};

class RecordingTap : public VideoSink {
  public:
    // window must outlive the tap.
    explicit RecordingTap(VideoSink& window) : window_(window) {}

    void present(std::shared_ptr<const VideoFrame> frame) override;
    void clear() override { window_.clear(); }
    void pushSound(const SoundBlock& block);

    // The shape of the last frame seen; nullopt before the first one.
    std::optional<FrameShape> lastShape() const;

    // From now on the frames of the shape (picture) or none (nullopt: sound alone) and the sound
    // go to the recording. A frame of another shape is not passed on: the recording is let go
    // of and shapeChanged runs once, on the capture thread.
    void attach(std::shared_ptr<Recording> recording, std::optional<FrameShape> picture,
                std::function<void()> shapeChanged);
    // Once it returns, nothing more reaches the recording.
    void detach();

  private:
    VideoSink& window_;
    mutable std::mutex mutex_;  // guards everything below
    std::optional<FrameShape> lastShape_;
    int64_t lastCaptureTime_ = 0;  // of the frame before, nanoseconds; 0 before the first
    std::pair<int, int> rate_{25, 1};
    int otherRate_ = 0;  // intervals in a row that said another rate
    std::shared_ptr<Recording> recording_;
    std::optional<FrameShape> picture_;
    std::function<void()> shapeChanged_;
};

}  // namespace efir
