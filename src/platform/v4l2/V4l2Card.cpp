#include "platform/v4l2/V4l2Card.h"

#include <linux/videodev2.h>

#include <thread>
#include <utility>

#include "platform/v4l2/V4l2CaptureFilter.h"
#include "platform/v4l2/V4l2Crossbar.h"
#include "platform/v4l2/V4l2I2cBus.h"
#include "platform/v4l2/V4l2Inputs.h"
#include "platform/v4l2/V4l2Nodes.h"
#include "platform/v4l2/V4l2Radio.h"
#include "platform/v4l2/V4l2Sound.h"

namespace efir::v4l2 {

namespace {

// Kernel-streaming handles get values of their own ("VL" in the high half), so a number that
// is not a live filter's handle is never taken for one.
constexpr DeviceHandle kKsHandleBase = 0x564C0000;

V4l2CaptureFilter* ours(CaptureFilter* filter) {
    return dynamic_cast<V4l2CaptureFilter*>(filter);
}

// Cards that have the control start muted (cx88); one without it plays anyway.
void setMute(const V4l2Device& device, bool mute) {
    v4l2_control control{V4L2_CID_AUDIO_MUTE, mute ? 1 : 0};
    device.ioctl(VIDIOC_S_CTRL, &control);
}

// The radio node, unless the radio was sent to a given I2C bus.
std::unique_ptr<V4l2Radio> radioFor(const std::shared_ptr<Kernel>& kernel,
                                    const V4l2Options& options) {
    if (options.device.empty() || !options.i2cBus.empty()) return nullptr;
    std::string path = radioNodeFor(kernel, options.device);
    if (path.empty()) return nullptr;
    return std::make_unique<V4l2Radio>(kernel, std::move(path), options.later);
}

class V4l2StreamConfig : public StreamConfig {
  public:
    // The filter may go away first; the format then goes nowhere.
    explicit V4l2StreamConfig(std::weak_ptr<V4l2CaptureFilter> filter)
        : filter_(std::move(filter)) {}
    void setFormat(const MediaType& type) override {
        if (auto filter = filter_.lock()) filter->setFormat(type);
    }

  private:
    std::weak_ptr<V4l2CaptureFilter> filter_;
};

}  // namespace

V4l2Card::V4l2Card(std::shared_ptr<Kernel> kernel, V4l2Options options)
    : kernel_(std::move(kernel)),
      options_(std::move(options)),
      bus_(std::make_unique<V4l2I2cBus>(kernel_, radioFor(kernel_, options_))),
      lastKsHandle_(kKsHandleBase) {
    if (!options_.reportProblem) options_.reportProblem = [](const std::string&) {};
    if (!options_.sleep)
        options_.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
    // Without a radio node the radio needs the chip's address on the bus: a driver that holds
    // it would fail every tuning, so it is said once here.
    if (!bus_->hasRadio()) {
        const std::string bus = busFor(options_.device);
        if (!bus.empty())
            if (std::string problem = bus_->probe(bus); !problem.empty())
                options_.reportProblem(problem);
    }
}

std::string V4l2Card::busFor(const std::string& node) const {
    if (!options_.i2cBus.empty()) return options_.i2cBus;
    return node.empty() ? std::string() : adapterFor(*kernel_, node);
}

std::string V4l2Card::soundDevice() const {
    int error = 0;
    const auto node = probeNode(kernel_, options_.device, error);
    return node ? alsaCaptureDevice(*kernel_, node->bus) : std::string();
}

V4l2Card::~V4l2Card() = default;

DeviceIo& V4l2Card::deviceIo() {
    return *bus_;
}

RadioReceiver* V4l2Card::radioReceiver() {
    return bus_->radio();
}

DeviceList V4l2Card::list(DeviceCategory category) {
    DeviceList list;
    if (options_.device.empty()) return list;
    // A node that cannot be opened now is left out; it was reported when it was chosen.
    int error = 0;
    const auto node = probeNode(kernel_, options_.device, error);
    if (!node) return list;
    if (category == DeviceCategory::VideoInput && node->capture)
        list.devices.push_back({captureName(*node), {node->path}});
    if (category == DeviceCategory::TvTuner && node->tuner)
        list.devices.push_back({tunerName(*node), {node->path}});
    return list;
}

std::shared_ptr<TvTuner> V4l2Card::bindTuner(const Moniker& moniker) {
    int error = 0;
    auto device = V4l2Device::open(kernel_, moniker.id, error);
    if (!device) {
        options_.reportProblem(cannotOpen(moniker.id, error));
        return nullptr;
    }
    // Every mode's start binds the tuner, Radio's before its first frequency: whatever the
    // radio node was tuned to is over.
    bus_->endRadio();
    // The node's live capture filter, whose stream the tuner's input and tunings concern.
    auto filterOf = [filters = filters_, path = device->path()] {
        const auto f = filters->find(path);
        return f != filters->end() ? f->second.lock() : nullptr;
    };
    auto selectInput = [filterOf, device, input = options_.input] {
        if (auto filter = filterOf()) return filter->selectInput();
        selectVideoInput(*device, input);
    };
    auto tuned = [filterOf] {
        if (auto filter = filterOf()) filter->tuned();
    };
    return V4l2TvTuner::open(std::move(device), options_.sleep, std::move(selectInput),
                             std::move(tuned));
}

std::shared_ptr<CaptureFilter> V4l2Card::bindCaptureFilter(const Moniker& moniker) {
    int error = 0;
    auto device = V4l2Device::open(kernel_, moniker.id, error);
    if (!device) {
        options_.reportProblem(cannotOpen(moniker.id, error));
        return nullptr;
    }
    auto node = queryNode(*device);
    if (!node || !node->capture) return nullptr;
    const DeviceHandle handle = ++lastKsHandle_;
    bus_->addDevice(handle, device, busFor(node->path));
    setMute(*device, false);
    auto filter = std::make_shared<V4l2CaptureFilter>(std::move(device), std::move(*node), handle,
                                                      options_.reportProblem, options_.standard,
                                                      options_.input, options_.later);
    (*filters_)[moniker.id] = filter;
    return filter;
}

void V4l2Card::renderPreviewStream(CaptureFilter& filter, VideoSink& renderer) {
    if (auto* v4l2 = ours(&filter)) v4l2->connectPreview(&renderer);
}

std::shared_ptr<Crossbar> V4l2Card::findCrossbar(CaptureFilter& filter) {
    auto* v4l2 = ours(&filter);
    if (!v4l2) return nullptr;
    NodeInputs inputs = readInputs(*v4l2->device());
    if (inputs.video.empty()) return nullptr;
    return std::make_shared<V4l2Crossbar>(v4l2->device(), std::move(inputs));
}

std::shared_ptr<StreamConfig> V4l2Card::findPreviewStreamConfig(CaptureFilter& filter) {
    auto* v4l2 = ours(&filter);
    if (!v4l2) return nullptr;
    return std::make_shared<V4l2StreamConfig>(v4l2->weak_from_this());
}

void V4l2Card::graphStateChanged(CaptureFilter* filter, GraphState state) {
    auto* v4l2 = ours(filter);
    if (!v4l2) return;
    // Paused keeps the last picture on the screen; only Running shows frames. Stopped keeps
    // the stream, which the graph's stop and run around every tune would otherwise restart.
    v4l2->setRunning(state == GraphState::Running);
}

void V4l2Card::graphModeChanged(bool) {}

void V4l2Card::filterRemoved(CaptureFilter& filter) {
    auto* v4l2 = ours(&filter);
    if (!v4l2) return;
    v4l2->connectPreview(nullptr);
    bus_->removeDevice(*v4l2->ksObjectHandle());
    setMute(*v4l2->device(), true);
}

}  // namespace efir::v4l2
