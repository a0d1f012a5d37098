#pragma once
// One instance of a capture node's filter, as binding its moniker creates it: an analogue
// video input pin and the video output pin (index 1) whose media types the driver lists, the
// analogue video decoder (VIDIOC_S_STD), property pages of the node's controls and inputs,
// the handle that reaches the card's I2C bus, and the live stream into the preview renderer.
//
// Threads: the GUI thread, all of it; the stream runs its own thread (see V4l2Stream).

#include <memory>
#include <optional>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/VideoSink.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Nodes.h"
#include "platform/v4l2/V4l2Stream.h"

namespace efir::v4l2 {

class V4l2CaptureFilter : public CaptureFilter,
                          public std::enable_shared_from_this<V4l2CaptureFilter>,
                          private AnalogVideoDecoder {
  public:
    V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node, DeviceHandle ksHandle,
                      ProblemReport report);
    ~V4l2CaptureFilter() override;

    std::vector<std::shared_ptr<Pin>> enumPins() override { return pins_; }
    // Offered when the node knows analogue video standards.
    AnalogVideoDecoder* analogVideoDecoder() override;
    std::optional<std::vector<PropertyPage>> propertyPages() override;
    std::optional<DeviceHandle> ksObjectHandle() override { return ksHandle_; }

    const std::shared_ptr<V4l2Device>& device() const { return device_; }
    // nullptr disconnects the preview (and ends its stream).
    void connectPreview(VideoSink* renderer);
    // YUY2 at the type's size, fitted by the driver; anything else is refused and leaves the
    // format as it was.
    void setFormat(const MediaType& type);
    // Streams into the preview renderer; a node that cannot stream is reported.
    void startStreaming();
    void stopStreaming();

  private:
    void putTVFormat(int32_t format) override;

    std::shared_ptr<V4l2Device> device_;
    NodeInfo node_;
    DeviceHandle ksHandle_;
    ProblemReport report_;
    std::vector<std::shared_ptr<Pin>> pins_;
    bool hasStandards_;
    VideoSink* renderer_ = nullptr;
    std::unique_ptr<V4l2Stream> stream_;
};

// The V4L2 standard for an analogue video decoder format (AnalogVideo_SECAM_K is
// V4L2_STD_SECAM_K); 0 for a format that names none.
uint64_t standardFor(int32_t tvFormat);

}  // namespace efir::v4l2
