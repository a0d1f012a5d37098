#pragma once
// What a card backend supplies: its devices, the capture filters they bind to, the capture
// graph's connections, and the device requests that reach the card's I2C bus.

#include <memory>

#include "platform/CaptureFilter.h"
#include "platform/Crossbar.h"
#include "platform/DeviceIo.h"
#include "platform/Devices.h"
#include "platform/StreamConfig.h"
#include "platform/VideoSink.h"

namespace efir {

enum class GraphState { Stopped, Paused, Running };

class CaptureDriver {
  public:
    virtual ~CaptureDriver() = default;
    virtual DeviceEnumerator& devices() = 0;
    virtual DeviceIo& deviceIo() = 0;
    // A new filter instance for a video-input moniker; nullptr when it cannot be bound.
    virtual std::shared_ptr<CaptureFilter> bindCaptureFilter(const Moniker& moniker) = 0;
    virtual void renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) = 0;
    virtual std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) = 0;
    virtual std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) = 0;
    // The graph's state changes; filter is the capture filter in the graph, or nullptr.
    virtual void graphStateChanged(CaptureFilter* filter, GraphState state) = 0;
    virtual void graphModeChanged(bool capture) = 0;
    // The filter leaves the graph (deactivation): it stops streaming and disconnects.
    virtual void filterRemoved(CaptureFilter& filter) = 0;
};

}  // namespace efir
