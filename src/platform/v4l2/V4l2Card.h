#pragma once
// A real TV card on Linux: the chosen V4L2 node in the video-input list, and in the tuner list
// when it has a tuner; capture filters with their pins, decoder, property pages and
// crossbar, the TV tuner, the live picture, and the device requests of the radio: through the
// card's radio node when it has one, else on the card's I2C bus through i2c-dev (probed once
// at start). The card's sound is played by the card-sound backend from the ALSA device the
// card names; the card only unmutes its audio while its capture filter is in the graph.
//
// Threads: the GUI thread, but for the streams' threads (see V4l2Stream), which reach the
// rest of the program only through the problem report.

#include <map>
#include <memory>
#include <string>

#include "platform/CaptureDriver.h"
#include "platform/GuiThread.h"
#include "platform/v4l2/Kernel.h"
#include "platform/v4l2/V4l2Stream.h"
#include "platform/v4l2/V4l2TvTuner.h"

namespace efir::v4l2 {

class V4l2CaptureFilter;
class V4l2I2cBus;

struct V4l2Options {
    // The chosen capture node, the only one the device lists show; empty: none was found.
    std::string device;
    // The i2c-dev node of the bus for every capture node; empty: each node's own adapter.
    // Given, it carries the radio even when the card has a radio node.
    std::string i2cBus;
    // Shows a problem with the card (a node that cannot be opened or streamed, a lost picture)
    // through the standard error report. Called from any thread; it must queue the report for
    // the GUI thread and return.
    ProblemReport reportProblem;
    // AutoTune's wait for a tuned channel to settle.
    Sleep sleep;
    // Where a stream's start waits until the handler that ran the graph has returned, and how
    // the radio's RDS reaches the GUI thread; empty: streams start at once, and RDS is not read.
    PostToGuiThread later;
    // --standard: used where the logic asks for its own; 0: the logic's.
    uint64_t standard = 0;
    // --input: the video input by name or number; empty: the one the tuner feeds.
    std::string input;
};

class V4l2Card : public CaptureDriver, private DeviceEnumerator {
  public:
    V4l2Card(std::shared_ptr<Kernel> kernel, V4l2Options options);
    ~V4l2Card() override;

    DeviceEnumerator& devices() override { return *this; }
    DeviceIo& deviceIo() override;
    // A moniker is the node's path.
    std::shared_ptr<CaptureFilter> bindCaptureFilter(const Moniker& moniker) override;
    void renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) override;
    std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) override;
    std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) override;
    void graphStateChanged(CaptureFilter* filter, GraphState state) override;
    void graphModeChanged(bool capture) override;
    void filterRemoved(CaptureFilter& filter) override;
    // The radio node's RDS; nullptr when the radio goes through i2c-dev.
    RadioReceiver* radioReceiver() override;

    // The ALSA capture device that carries the card's sound ("hw:1,0"); empty when it has none.
    std::string soundDevice() const;

  private:
    DeviceList list(DeviceCategory category) override;
    std::shared_ptr<TvTuner> bindTuner(const Moniker& moniker) override;
    // The i2c-dev node of a capture node's bus: the given one, or the node's own adapter.
    std::string busFor(const std::string& node) const;

    std::shared_ptr<Kernel> kernel_;
    V4l2Options options_;
    std::unique_ptr<V4l2I2cBus> bus_;
    DeviceHandle lastKsHandle_;
    // The live capture filters by node, whose streams a tuner's input and tunings concern.
    using Filters = std::map<std::string, std::weak_ptr<V4l2CaptureFilter>>;
    std::shared_ptr<Filters> filters_ = std::make_shared<Filters>();
};

}  // namespace efir::v4l2
