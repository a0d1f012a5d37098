#pragma once
// One instance of the card's capture filter, as binding the video device creates it: its
// pins, the decoder and property pages it offers, its kernel-streaming handle, and the state
// of its preview stream (renderer and frame size). The decoder, tuner and crossbar are the
// card's, shared with every other instance.
//
// Threads: everything is called on the GUI thread, except previewRenderer() and frameSize(),
// which the frame source reads from its own thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/VideoSink.h"
#include "platform/sim/SimConfig.h"

namespace efir::sim {

class SimCrossbar;
class SimTvTuner;
class SimVideoDecoder;

struct FrameSize {
    int32_t width = 704;   // pixels
    int32_t height = 576;  // pixels
    bool operator==(const FrameSize&) const = default;
};

// The card's parts a filter instance reaches; decoder and crossbar may be absent.
struct SimCardParts {
    std::shared_ptr<SimVideoDecoder> decoder;
    std::shared_ptr<SimTvTuner> tuner;
    std::shared_ptr<SimCrossbar> crossbar;
};

class SimCaptureFilter : public CaptureFilter,
                         public std::enable_shared_from_this<SimCaptureFilter> {
  public:
    // ksHandle: nullopt when the filter has no kernel-streaming object.
    SimCaptureFilter(const SimConfig& config, std::string deviceName,
                     std::optional<DeviceHandle> ksHandle, SimCardParts parts);

    std::vector<std::shared_ptr<Pin>> enumPins() override { return pins_; }
    AnalogVideoDecoder* analogVideoDecoder() override;
    std::optional<std::vector<PropertyPage>> propertyPages() override;
    std::optional<DeviceHandle> ksObjectHandle() override { return ksHandle_; }

    // nullptr disconnects the preview.
    void connectPreview(VideoSink* renderer);
    VideoSink* previewRenderer() const;
    void setFrameSize(FrameSize size);
    FrameSize frameSize() const;

  private:
    std::string deviceName_;
    std::vector<std::shared_ptr<Pin>> pins_;
    std::optional<DeviceHandle> ksHandle_;
    bool hasPropertyPages_;
    SimCardParts parts_;
    mutable std::mutex mutex_;  // guards renderer_ and size_
    VideoSink* renderer_ = nullptr;
    FrameSize size_;
};

}  // namespace efir::sim
