#pragma once
// One instance of a capture node's filter, as binding its moniker creates it: an analogue
// video input pin and the video output pin (index 1) whose media types the driver lists, the
// analogue video decoder (VIDIOC_S_STD), property pages of the node's controls and inputs,
// the handle that reaches the card's I2C bus, and the live stream into the preview renderer.
//
// The stream starts when the graph first runs and ends only when the filter leaves the graph,
// or when a setting cannot be made while it runs: the input, the standard and the frame size
// are each sent only when the node's current one differs. A standard or an input goes to the
// driver while it streams; some drivers (cx88, vivid) refuse it while buffers exist, and get it
// again with the stream stopped and its buffers freed. Then the frame size is applied again
// where the driver now fits it otherwise (the largest size can follow the standard), which
// also needs the stream stopped, and the stream is started again.
//
// Threads: the GUI thread, all of it; the stream runs its own thread (see V4l2Stream).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/GuiThread.h"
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
    // the video input the user chose (see chosenInput); later: where a stream's start waits for
    // the GUI thread's current handler to return (empty: it starts at once).
    V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node, DeviceHandle ksHandle,
                      ProblemReport report, uint64_t standard, std::string input,
                      PostToGuiThread later = {});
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
    // Running streams into the preview renderer (a node that cannot stream is reported);
    // otherwise the stream runs on and its frames are not shown.
    void setRunning(bool running);
    // Selects the chosen video input, and the standard on it (drivers may keep one standard
    // per input).
    void selectInput();
    // The tuner of the node tuned: the picture from before is not shown.
    void tuned();

  private:
    // Sets the standard on the chosen input, which is selected first: a camera-style input
    // takes no standard.
    void putTVFormat(int32_t format) override;
    // The chosen input and the standard where the node's differ, then the frame size; the
    // stream is started again if a setting stopped it.
    void applySettings();
    // S_INPUT or S_STD: while streaming where the driver takes it, else with the stream
    // stopped.
    void sendSetting(unsigned long request, const char* name, const std::string& value, void* arg);
    // S_FMT of the size asked for, with the stream stopped, where the driver's fitting of it
    // differs from the node's format.
    void applyFormat();
    // A new stream, shown while the graph runs; an ended one goes first. With a `later`, the
    // stream starts once the handler that asked for it has returned: the settings that follow a
    // run in the same handler (the tuner's input and standard at the start) then need no
    // restart, which drivers refuse while buffers exist.
    void startStream();
    void startStreamNow();

    std::shared_ptr<V4l2Device> device_;
    NodeInfo node_;
    DeviceHandle ksHandle_;
    ProblemReport report_;
    std::vector<std::shared_ptr<Pin>> pins_;
    bool hasStandards_;
    uint64_t chosenStandard_;
    std::optional<int> chosenInput_;  // nullopt: the node has neither it nor a tuner's input
    uint64_t standard_ = 0;           // the standard asked for; 0: none yet
    std::optional<MediaType> size_;   // the format last asked for
    VideoSink* renderer_ = nullptr;
    bool running_ = false;
    std::atomic<uint64_t> dropped_ = 0;  // the frames the driver lost, over all streams
    std::unique_ptr<V4l2Stream> stream_;
    PostToGuiThread later_;
    bool startPending_ = false;
};

}  // namespace efir::v4l2
