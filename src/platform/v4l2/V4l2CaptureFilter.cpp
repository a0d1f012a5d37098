#include "platform/v4l2/V4l2CaptureFilter.h"

#include <linux/videodev2.h>

#include <array>
#include <utility>

#include "platform/v4l2/V4l2Formats.h"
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

bool knowsStandards(const V4l2Device& device) {
    v4l2_standard standard{};
    standard.index = 0;
    return device.ioctl(VIDIOC_ENUMSTD, &standard) == 0;
}

}  // namespace

uint64_t standardFor(int32_t tvFormat) {
    // The decoder's formats are one bit each; so are the V4L2 standards they name.
    static constexpr std::array<std::pair<int32_t, uint64_t>, 20> kStandards{{
        {0x1, V4L2_STD_NTSC_M},       {0x2, V4L2_STD_NTSC_M_JP},    {0x4, V4L2_STD_NTSC_443},
        {0x10, V4L2_STD_PAL_B},       {0x20, V4L2_STD_PAL_D},       {0x40, V4L2_STD_PAL_G},
        {0x80, V4L2_STD_PAL_H},       {0x100, V4L2_STD_PAL_I},      {0x200, V4L2_STD_PAL_M},
        {0x400, V4L2_STD_PAL_N},      {0x800, V4L2_STD_PAL_60},     {0x1000, V4L2_STD_SECAM_B},
        {0x2000, V4L2_STD_SECAM_D},   {0x4000, V4L2_STD_SECAM_G},   {0x8000, V4L2_STD_SECAM_H},
        {0x10000, V4L2_STD_SECAM_K},  {0x20000, V4L2_STD_SECAM_K1}, {0x40000, V4L2_STD_SECAM_L},
        {0x80000, V4L2_STD_SECAM_LC}, {0x100000, V4L2_STD_PAL_Nc},
    }};
    for (const auto& [format, standard] : kStandards)
        if (format == tvFormat) return standard;
    return 0;
}

V4l2CaptureFilter::V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node,
                                     DeviceHandle ksHandle, ProblemReport report)
    : device_(std::move(device)),
      node_(std::move(node)),
      ksHandle_(ksHandle),
      report_(std::move(report)),
      pins_{std::make_shared<V4l2Pin>("Analog Video In", PinDirection::Input, nullptr),
            std::make_shared<V4l2Pin>("Capture", PinDirection::Output, device_)},
      hasStandards_(knowsStandards(*device_)) {}

V4l2CaptureFilter::~V4l2CaptureFilter() = default;

AnalogVideoDecoder* V4l2CaptureFilter::analogVideoDecoder() {
    return hasStandards_ ? this : nullptr;
}

void V4l2CaptureFilter::putTVFormat(int32_t format) {
    v4l2_std_id standard = standardFor(format);
    // A format that names no standard, or one the driver refuses, changes nothing.
    if (standard != 0) device_->ioctl(VIDIOC_S_STD, &standard);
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
