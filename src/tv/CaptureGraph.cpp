#include "tv/CaptureGraph.h"

#include "platform/Errors.h"
#include "state/Views.h"

namespace efir {

namespace {

// Lists one device category into DeviceEnum (the previous list is freed) and returns it.
const DeviceList& listDevices(Context& ctx, DeviceCategory category) {
    ctx.state.DeviceEnum = std::make_unique<DeviceList>(ctx.driver.devices().list(category));
    return *ctx.state.DeviceEnum;
}

// The tuner's sound goes to the audio decoder: only the first audio-decoder output is looked
// at, and it takes the first tuner-audio input.
void routeTunerSound(AppState& s) {
    if (!s.Crossbar) return;
    int32_t outputs = 0, inputs = 0;
    s.Crossbar->getPinCounts(outputs, inputs);
    for (int32_t o = 0; o < outputs; ++o) {
        s.CrossbarPinType = s.Crossbar->pinPhysicalType(false, o);
        if (s.CrossbarPinType != PhysConn_Audio_AudioDecoder) continue;
        for (int32_t n = 0; n < inputs; ++n) {
            s.CrossbarPinType = s.Crossbar->pinPhysicalType(true, n);
            if (s.CrossbarPinType == PhysConn_Audio_Tuner) {
                s.Crossbar->route(o, n);
                break;
            }
        }
        return;
    }
}

}  // namespace

void TVStart(Context& ctx) {
    AppState& s = ctx.state;
    FilterGraph& graph = ctx.FilterGraph1;

    s.releaseGraphHandles();
    ctx.messages.processMessages();
    if (graph.mode() != GraphMode::Capture) graph.setMode(GraphMode::Capture);

    // The search does not stop at a match: the last matching device is the one kept.
    for (const DeviceEntry& d : listDevices(ctx, DeviceCategory::VideoInput).devices)
        if (d.friendlyName.find(ctx.captureDeviceName) != std::string::npos)
            graph.filter1().setBaseFilter(d.moniker);

    graph.setActive(true);

    for (const DeviceEntry& d : listDevices(ctx, DeviceCategory::TvTuner).devices) {
        if (d.friendlyName.find(ctx.tunerDeviceName) == std::string::npos) continue;
        s.TvTuner.reset();
        s.TvTuner = ctx.driver.devices().bindTuner(d.moniker);
    }

    // Each activation may put a new capture filter instance in the graph: the driver handle
    // of the one before must not be used again.
    s.TunerDevice = 0;
    CaptureFilter& filter = graph.filter1().baseFilter();
    s.TunerDevice = GetTunerDeviceHandle(&filter);
    s.PinList = std::make_unique<PinList>(PinList{filter.enumPins()});
    if (s.PinList->pins.size() < 2) throw EListError(1);
    s.CaptureFormat = nullptr;
    s.MediaTypeList =
        std::make_unique<MediaTypeList>(MediaTypeList{s.PinList->pins[1]->enumMediaTypes()});
    if (s.MediaTypeList->types.empty()) throw EListError(0);
    s.CaptureFormat = &s.MediaTypeList->types[0];

    s.CaptureFormat->subtype = kSubtypeYUY2;
    s.CaptureFormat->format.bmiHeader.biWidth = 704;
    s.CaptureFormat->format.bmiHeader.biHeight = 576;

    CaptureGraphBuilder& builder = graph.captureGraphBuilder();
    if (graph.filter1().holdsMoniker()) builder.renderPreviewStream(filter);
    s.Crossbar = builder.findCrossbar(filter);
    s.PreviewStreamConfig = builder.findPreviewStreamConfig(filter);
    routeTunerSound(s);
}

void ComboBox2Change(Context& ctx) {
    AppState& s = ctx.state;
    const int index = ctx.Form2->comboBox2ItemIndex();
    if (index >= 0 && index < 4 && s.CaptureFormat) {
        s.CaptureFormat->format.bmiHeader.biWidth = kFrameSizes[index].width;
        s.CaptureFormat->format.bmiHeader.biHeight = kFrameSizes[index].height;
    }
    ctx.FilterGraph1.stop();
    // Without a stream format or a prepared format there is nothing to apply; the graph is
    // restarted all the same.
    if (s.PreviewStreamConfig && s.CaptureFormat)
        s.PreviewStreamConfig->setFormat(*s.CaptureFormat);
    ctx.FilterGraph1.run();
}

void FilterProperty1Click(Context& ctx) {
    CaptureFilter& filter = ctx.FilterGraph1.filter1().baseFilter();
    const auto pages = filter.propertyPages();
    if (!pages) return;
    ctx.Form2->showPropertySheet(ctx.FilterGraph1.filter1().name(), *pages);
}

}  // namespace efir
