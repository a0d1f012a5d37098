#pragma once
// Frames on their way to the video window. present() and clear() may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/FrameLoan.h"

namespace efir {

enum class PixelFormat { YUY2, I420 };

struct VideoFrame {
    PixelFormat format = PixelFormat::YUY2;
    int width = 0;              // pixels
    int height = 0;             // pixels
    int stride = 0;             // bytes per line of the first plane
    std::vector<uint8_t> data;  // the frame's own bytes, unless they are lent
    // The frame's bytes: readers go through these, never through data, and hold hold() while
    // they read.
    const uint8_t* bytes() const { return loan ? loan->bytes() : data.data(); }
    size_t byteCount() const { return loan ? loan->size() : data.size(); }
    [[nodiscard]] std::unique_lock<std::mutex> hold() const {
        return loan ? loan->read() : std::unique_lock<std::mutex>();
    }
    // Two fields woven line by line, the top field on the even lines.
    bool interlaced = false;
    // Width over height as the picture is meant to be seen; a TV picture is 4:3.
    double displayAspect = 4.0 / 3.0;
    std::shared_ptr<FrameLoan> loan = nullptr;  // where the bytes are, when they are lent
    // When the card captured the frame: ns on CLOCK_MONOTONIC (std::chrono::steady_clock), the
    // clock a recording runs on; 0 for a frame that has none (a file's).
    int64_t captureTime = 0;
    // Frames the card lost just before this one; those around a channel change do not count.
    uint32_t droppedBefore = 0;
};

class VideoSink {
  public:
    virtual ~VideoSink() = default;
    // Must show the frame in place of the one before.
    virtual void present(std::shared_ptr<const VideoFrame> frame) = 0;
    // Must drop the picture: the window goes black.
    virtual void clear() = 0;
};

}  // namespace efir
