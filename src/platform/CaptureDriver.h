#pragma once
// What a card backend supplies: its devices, the capture filters they bind to, the capture
// graph's connections, and the device requests that reach the card's I2C bus.

#include <memory>

#include "platform/CaptureFilter.h"
#include "platform/Crossbar.h"
#include "platform/DeviceIo.h"
#include "platform/Devices.h"
#include "platform/RadioReceiver.h"
#include "platform/SoundCapture.h"
#include "platform/StreamConfig.h"
#include "platform/VideoSink.h"

namespace efir {

enum class GraphState { Stopped, Paused, Running };

class CaptureDriver {
  public:
    virtual ~CaptureDriver() = default;
    // Must list the card's devices: the TV side finds its capture filter and tuner only here.
    virtual DeviceEnumerator& devices() = 0;
    // Must be the path of the radio's I2C requests. A card without a reachable bus returns one
    // whose requests fail: the radio then stays silent and nothing is reported.
    virtual DeviceIo& deviceIo() = 0;
    // A new filter instance for a video-input moniker; nullptr when it cannot be bound (the
    // capture graph then fails with "Interface not supported").
    virtual std::shared_ptr<CaptureFilter> bindCaptureFilter(const Moniker& moniker) = 0;
    // Must connect the filter's preview output to the renderer; frames flow once it runs.
    // May ignore a filter it did not bind.
    virtual void renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) = 0;
    // nullptr when the card has no crossbar: the tuner's sound is then not routed.
    virtual std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) = 0;
    // nullptr when the frame size cannot be set: the picture keeps the card's size.
    virtual std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) = 0;
    // Must deliver frames to the preview renderer while Running and none otherwise; Paused keeps
    // the last picture. A card may keep capturing underneath (V4L2 does, so that the stop and run
    // around a tune cost no restart of the stream). filter is the capture filter in the graph,
    // or nullptr (nothing to stream).
    virtual void graphStateChanged(CaptureFilter* filter, GraphState state) = 0;
    // May do nothing: the graph itself keeps the mode.
    virtual void graphModeChanged(bool capture) = 0;
    // The filter leaves the graph (deactivation, or disconnection before it). Must stop its
    // stream, let go of the renderer and refuse its kernel-streaming handle from now on; it
    // may come twice for the same filter.
    virtual void filterRemoved(CaptureFilter& filter) = 0;
    // The card's sound as captured, for a recording; nullptr (the default) when the card's
    // sound does not come through the card backend.
    virtual SoundCapture* soundCapture() { return nullptr; }
    // What the card's radio receives besides its sound; nullptr (the default) where the card
    // tells nothing of it (a radio reached through i2c-dev alone).
    virtual RadioReceiver* radioReceiver() { return nullptr; }
};

}  // namespace efir
