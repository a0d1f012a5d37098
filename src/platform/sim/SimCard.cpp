/*
 * Wires the simulated parts into one card and hands them out through the driver interface. Impl
 * builds the bus, radio, tuners, crossbar, decoder, frame source and sound, and links them by
 * callbacks. list names devices by monikers, and the bind calls turn those back into a tuner or a
 * new filter. A bound filter is given a renderer, started and stopped by graph state, and finally
 * passed to filterRemoved, which undoes the binding. Calls that act on a filter ignore one that is
 * not a SimCaptureFilter.
 */
#include "platform/sim/SimCard.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/sim/SimCaptureFilter.h"
#include "platform/sim/SimCardAudio.h"
#include "platform/sim/SimCrossbar.h"
#include "platform/sim/SimFrameSource.h"
#include "platform/sim/SimI2cBus.h"
#include "platform/sim/SimRadio.h"
#include "platform/sim/SimSoundCapture.h"
#include "platform/sim/SimSoundPlayback.h"
#include "platform/sim/SimStreamConfig.h"
#include "platform/sim/SimTvTuner.h"
#include "platform/sim/SimVideoDecoder.h"

namespace efir::sim {

namespace {

// Kernel-streaming handles get values of their own ("KS" in the high half), so a number
// that is not a live filter's handle is never taken for one.
constexpr DeviceHandle kKsHandleBase = 0x4B530000;

// The index is the device's place in the configured list, so binding can find the device by
// rebuilding the moniker for each place: the second video input is sim:video:1.
Moniker videoMoniker(size_t index) {
    return {"sim:video:" + std::to_string(index)};
}
Moniker tunerMoniker(size_t index) {
    return {"sim:tuner:" + std::to_string(index)};
}

// One tuner per tuner device, and the card's own even when no device is listed for it.
std::vector<std::shared_ptr<SimTvTuner>> makeTuners(const SimConfig& config, SimTrace& trace) {
    // max keeps at least one element, so tuners.front() in Impl is valid even with an empty list.
    std::vector<std::shared_ptr<SimTvTuner>> tuners(std::max<size_t>(1, config.tuners.size()));
    for (auto& tuner : tuners) tuner = std::make_shared<SimTvTuner>(config, trace);
    return tuners;
}

}  // namespace

// Members are built in declaration order and later ones use earlier ones: tuner comes from tuners,
// and frames takes *tuner. The callbacks capture this, so Impl must stay at one address, which
// SimCard ensures by holding it in a unique_ptr.
struct SimCard::Impl {
    Impl(const SimConfig& config, SimTrace& trace, const SimCardClock& clock)
        : bus(config, trace),
          radio(config.fmStations),
          tuners(makeTuners(config, trace)),
          tuner(tuners.front()),
          crossbar(config.hasCrossbar ? std::make_shared<SimCrossbar>(config.crossbarOutputs,
                                                                      config.crossbarInputs, trace)
                                      : nullptr),
          decoder(std::make_shared<SimVideoDecoder>(trace)),
          frames(config, clock, *tuner, config.frameThread),
          audio(config, {[this] { return bus.chipFrequency(); },
                         [this] { return crossbar && crossbar->tunerAudioRouted(); },
                         [this] { return tuner->stationOn(tuner->channel()); }}),
          playback(config.audioOutput ? std::make_unique<SimSoundPlayback>(audio, clock) : nullptr),
          capture(audio, clock, config.soundClockPpm) {
        // Only the card's own tuner gets this hook; tuning a later device's tuner does not reach
        // the bus through it.
        tuner->setOnTuned([this] { bus.chipTakenForTv(); });
        bus.setOnRadioTuned([this](int32_t frequency) { radio.tuned(frequency); });
    }

    // The card's own filter instance behind the interface; nullptr for anyone else's.
    static std::shared_ptr<SimCaptureFilter> ours(CaptureFilter* filter) {
        // A null filter also ends as nullptr here, since dynamic_cast of null gives null.
        auto* sim = dynamic_cast<SimCaptureFilter*>(filter);
        return sim ? sim->shared_from_this() : nullptr;
    }

    SimI2cBus bus;
    SimRadio radio;
    std::vector<std::shared_ptr<SimTvTuner>> tuners;  // by tuner device
    std::shared_ptr<SimTvTuner> tuner;                // the card's own: the first device's
    std::shared_ptr<SimCrossbar> crossbar;
    std::shared_ptr<SimVideoDecoder> decoder;
    SimFrameSource frames;
    // After what the sound comes from, so they stop before it goes.
    SimCardAudio audio;
    std::unique_ptr<SimSoundPlayback> playback;  // none without audioOutput
    SimSoundCapture capture;
    DeviceHandle lastKsHandle = kKsHandleBase;
};

// Impl is given config_, trace_ and clock_, so they are declared before impl_ and outlive it.
SimCard::SimCard(SimConfig config)
    : config_(std::move(config)),
      trace_(config_.tracePath, config_.traceInMemory),
      impl_(std::make_unique<Impl>(config_, trace_, clock_)) {}

SimCard::~SimCard() = default;

DeviceIo& SimCard::deviceIo() {
    return impl_->bus;
}

RadioReceiver* SimCard::radioReceiver() {
    return &impl_->radio;
}

SimI2cBus& SimCard::bus() {
    return impl_->bus;
}

DeviceList SimCard::list(DeviceCategory category) {
    DeviceList list;
    const bool video = category == DeviceCategory::VideoInput;
    const std::vector<std::string>& names = video ? config_.videoInputs : config_.tuners;
    for (size_t i = 0; i < names.size(); ++i)
        list.devices.push_back({names[i], video ? videoMoniker(i) : tunerMoniker(i)});
    return list;
}

std::shared_ptr<TvTuner> SimCard::bindTuner(const Moniker& moniker) {
    // Runs over the configured names, not impl_->tuners, so the tuner made for an empty list
    // cannot be bound.
    for (size_t i = 0; i < config_.tuners.size(); ++i)
        if (moniker == tunerMoniker(i)) return impl_->tuners[i];
    return nullptr;
}

std::shared_ptr<CaptureFilter> SimCard::bindCaptureFilter(const Moniker& moniker) {
    const std::string* name = nullptr;
    for (size_t i = 0; i < config_.videoInputs.size(); ++i)
        if (moniker == videoMoniker(i)) name = &config_.videoInputs[i];
    if (!name) return nullptr;
    std::optional<DeviceHandle> handle;
    if (config_.hasKsObject) {
        // Incremented before use, so the first handle is 0x4B530001 and each binding gets a new
        // number. The bus is told of it here, and filterRemoved takes it back.
        handle = ++impl_->lastKsHandle;
        impl_->bus.addDeviceHandle(*handle);
    }
    SimCardParts parts{config_.hasAnalogVideoDecoder ? impl_->decoder : nullptr, impl_->tuner,
                       impl_->crossbar};
    return std::make_shared<SimCaptureFilter>(config_, *name, handle, std::move(parts));
}

void SimCard::renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) {
    if (auto sim = Impl::ours(&filter)) sim->connectPreview(&renderer);
}

// The filter does not matter: one crossbar serves them all, and it is null when the configuration
// has none.
std::shared_ptr<Crossbar> SimCard::findCrossbar(CaptureFilter&) {
    return impl_->crossbar;
}

std::shared_ptr<StreamConfig> SimCard::findPreviewStreamConfig(CaptureFilter& filter) {
    auto sim = Impl::ours(&filter);
    if (!sim) return nullptr;
    return std::make_shared<SimStreamConfig>(sim, trace_);
}

void SimCard::graphStateChanged(CaptureFilter* filter, GraphState state) {
    switch (state) {
        case GraphState::Stopped:
            trace_.line("graph Stop");
            break;
        case GraphState::Paused:
            trace_.line("graph Pause");
            break;
        case GraphState::Running:
            trace_.line("graph Run");
            break;
    }
    // The state is traced even without a filter of this card; only the frame source needs one.
    auto sim = Impl::ours(filter);
    if (!sim) return;
    // Paused keeps the picture on the screen; only Running sends new frames.
    if (state == GraphState::Running)
        impl_->frames.start(std::move(sim));
    else
        impl_->frames.stop(sim.get());
}

void SimCard::graphModeChanged(bool capture) {
    trace_.line(capture ? "graph Mode Capture" : "graph Mode Normal");
}

void SimCard::filterRemoved(CaptureFilter& filter) {
    auto sim = Impl::ours(&filter);
    if (!sim) return;
    // sim keeps the filter alive through these steps. Frames are stopped before the renderer is
    // taken away, as the frame source reads it from its own thread.
    impl_->frames.stop(sim.get());
    sim->connectPreview(nullptr);
    if (auto handle = sim->ksObjectHandle()) impl_->bus.removeDeviceHandle(*handle);
}

SoundCapture* SimCard::soundCapture() {
    return &impl_->capture;
}

void SimCard::produceFrame() {
    impl_->frames.produceFrame();
}

}  // namespace efir::sim
