#pragma once
// One instance of a capture node's filter, as binding its moniker creates it: an analogue
// video input pin and the video output pin (index 1) whose media types the driver lists, the
// analogue video decoder (VIDIOC_S_STD), property pages of the node's controls and inputs,
// the handle that reaches the card's I2C bus, and the live stream into the preview renderer.
//
// Some drivers (cx88, vivid) refuse a standard or an input while buffers exist, so both are
// applied with the stream stopped and its buffers freed; the frame size is then applied again
// (the largest size can follow the standard) and the stream started again.
//
// Threads: the GUI thread, all of it; the stream runs its own thread (see V4l2Stream).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/VideoSink.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Nodes.h"
#include "platform/v4l2/V4l2Standards.h"
#include "platform/v4l2/V4l2Stream.h"

namespace efir::v4l2 {

class V4l2CaptureFilter : public CaptureFilter,
                          public std::enable_shared_from_this<V4l2CaptureFilter>,
                          private AnalogVideoDecoder {
  public:
    // standard: the user's choice over the one the decoder's format names (0: none); input:
    // the video input the user chose (see chosenInput).
    V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node, DeviceHandle ksHandle,
                      ProblemReport report, uint64_t standard, std::string input);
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
    // Selects the chosen video input, and the standard again when the input changed (drivers
    // may keep one standard per input).
    void selectInput();

  private:
    void putTVFormat(int32_t format) override;
    // Runs apply with the stream stopped and no buffers, then applies the size again and
    // streams again if it streamed.
    void whileStopped(const std::function<void()>& apply);
    void applyStandard();

    std::shared_ptr<V4l2Device> device_;
    NodeInfo node_;
    DeviceHandle ksHandle_;
    ProblemReport report_;
    std::vector<std::shared_ptr<Pin>> pins_;
    bool hasStandards_;
    uint64_t chosenStandard_;
    std::string input_;
    uint64_t standard_ = 0;          // the standard last applied; 0: none yet
    std::optional<MediaType> size_;  // the format last asked for
    VideoSink* renderer_ = nullptr;
    std::unique_ptr<V4l2Stream> stream_;
};

}  // namespace efir::v4l2
