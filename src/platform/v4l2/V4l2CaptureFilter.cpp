#include "platform/v4l2/V4l2CaptureFilter.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/v4l2/V4l2Formats.h"
#include "platform/v4l2/V4l2Inputs.h"
#include "platform/v4l2/V4l2PropertyPages.h"

namespace efir::v4l2 {

namespace {

class V4l2Pin : public Pin {
  public:
    // device: the node whose formats the pin offers; nullptr for a pin that offers none.
    V4l2Pin(std::string name, PinDirection direction, std::shared_ptr<V4l2Device> device)
        : name_(std::move(name)), direction_(direction), device_(std::move(device)) {}
    std::string name() const override { return name_; }
    PinDirection direction() const override { return direction_; }
    std::vector<MediaType> enumMediaTypes() const override {
        return device_ ? v4l2::enumMediaTypes(*device_) : std::vector<MediaType>{};
    }

  private:
    std::string name_;
    PinDirection direction_;
    std::shared_ptr<V4l2Device> device_;
};

// Asked of every input: the current one may be a camera-style input without standards while
// the tuner's input has them.
bool knowsStandards(const V4l2Device& device) {
    const NodeInputs inputs = readInputs(device);
    if (std::any_of(inputs.video.begin(), inputs.video.end(),
                    [](const VideoInput& in) { return in.standards; }))
        return true;
    v4l2_standard standard{};
    standard.index = 0;
    return device.ioctl(VIDIOC_ENUMSTD, &standard) == 0;
}

std::string hexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

V4l2CaptureFilter::V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node,
                                     DeviceHandle ksHandle, ProblemReport report, uint64_t standard,
                                     std::string input)
    : device_(std::move(device)),
      node_(std::move(node)),
      ksHandle_(ksHandle),
      report_(std::move(report)),
      pins_{std::make_shared<V4l2Pin>("Analog Video In", PinDirection::Input, nullptr),
            std::make_shared<V4l2Pin>("Capture", PinDirection::Output, device_)},
      hasStandards_(knowsStandards(*device_)),
      chosenStandard_(standard),
      input_(std::move(input)) {}

V4l2CaptureFilter::~V4l2CaptureFilter() = default;

AnalogVideoDecoder* V4l2CaptureFilter::analogVideoDecoder() {
    return hasStandards_ ? this : nullptr;
}

void V4l2CaptureFilter::putTVFormat(int32_t format) {
    // A format that names no standard changes nothing.
    const uint64_t named = standardFor(format);
    if (named == 0) return;
    standard_ = chosenStandard_ ? chosenStandard_ : named;
    whileStopped([this] {
        // A camera-style input takes no standard: the chosen input is selected first.
        if (!currentInputHasStandards(*device_)) selectVideoInput(*device_, input_);
        applyStandard();
    });
}

void V4l2CaptureFilter::selectInput() {
    whileStopped([this] {
        int before = -1;
        device_->ioctl(VIDIOC_G_INPUT, &before);
        selectVideoInput(*device_, input_);
        int after = -1;
        device_->ioctl(VIDIOC_G_INPUT, &after);
        if (standard_ != 0 && after != before) applyStandard();
    });
}

void V4l2CaptureFilter::applyStandard() {
    v4l2_std_id standard = standard_;
    device_->set(VIDIOC_S_STD, "VIDIOC_S_STD", hexText(standard), &standard);
}

void V4l2CaptureFilter::whileStopped(const std::function<void()>& apply) {
    const bool streamed = stream_ != nullptr;
    stream_.reset();
    apply();
    if (size_) setFormat(*size_);
    if (streamed) startStreaming();
}

std::optional<std::vector<PropertyPage>> V4l2CaptureFilter::propertyPages() {
    return v4l2PropertyPages(*device_, node_);
}

void V4l2CaptureFilter::connectPreview(VideoSink* renderer) {
    if (renderer == renderer_) return;
    stopStreaming();
    renderer_ = renderer;
}

void V4l2CaptureFilter::setFormat(const MediaType& type) {
    const int32_t width = type.format.bmiHeader.biWidth;
    const int32_t height = type.format.bmiHeader.biHeight;
    if (type.majortype != MajorType::Video || type.subtype != kSubtypeYUY2 || width <= 0 ||
        height <= 0)
        return;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    size_ = type;
    // Refused while streaming (the graph stops first) or when the size cannot be made; a
    // driver without YUYV answers with its own format, which the stream then refuses.
    device_->ioctl(VIDIOC_S_FMT, &format);
}

void V4l2CaptureFilter::startStreaming() {
    if (stream_ || !renderer_) return;
    std::string problem;
    stream_ = V4l2Stream::start(device_, *renderer_, report_, problem);
    if (!stream_) report_(problem);
}

void V4l2CaptureFilter::stopStreaming() {
    stream_.reset();
}

}  // namespace efir::v4l2
