#pragma once
// The simulated TV + FM card, the default backend: devices, capture filters with pins,
// decoder, property pages and crossbar, a TV tuner on a channel plan with stations, a frame
// source, the card's sound played and captured, and the device-request endpoint that runs the
// I2C bus to the tuner chip. Picture and sound run on the card's one clock.

#include <memory>
#include <mutex>

#include "platform/CaptureDriver.h"
#include "platform/sim/SimCardClock.h"
#include "platform/sim/SimConfig.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

class SimI2cBus;
class SimFrameSource;
class SimTvTuner;

class SimCard : public CaptureDriver, private DeviceEnumerator {
  public:
    explicit SimCard(SimConfig config = {});
    ~SimCard() override;

    DeviceEnumerator& devices() override { return *this; }
    DeviceIo& deviceIo() override;
    std::shared_ptr<CaptureFilter> bindCaptureFilter(const Moniker& moniker) override;
    void renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) override;
    std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) override;
    std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) override;
    void graphStateChanged(CaptureFilter* filter, GraphState state) override;
    void graphModeChanged(bool capture) override;
    void filterRemoved(CaptureFilter& filter) override;
    SoundCapture* soundCapture() override;
    RadioReceiver* radioReceiver() override;

    SimTrace& trace() { return trace_; }
    const SimConfig& config() const { return config_; }
    SimI2cBus& bus();
    const SimCardClock& clock() const { return clock_; }

    // Renders the frame of the clock's last frame instant now, as the frame thread would have;
    // for tests without the thread.
    void produceFrame();

  private:
    DeviceList list(DeviceCategory category) override;
    std::shared_ptr<TvTuner> bindTuner(const Moniker& moniker) override;

    struct Impl;
    SimConfig config_;
    SimTrace trace_;
    SimCardClock clock_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace efir::sim
