/*
 * Puts a V4L2 capture node behind the capture filter interface and keeps its settings in step with
 * its live stream. Input and standard changes meet in applySettings(), which sends only what
 * differs from the node's state and finishes with the frame size. A setting may have to drop
 * stream_ on the way; the caller notices that it is gone and asks startStream() for a new one.
 * That start may be deferred through later_, so stream_ can still be null after startStream()
 * returns.
 */
#include "platform/v4l2/V4l2CaptureFilter.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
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
    // An input that lists standards settles it; otherwise the driver is asked for the first
    // standard of the current input, where success at index 0 means there is at least one.
    const NodeInputs inputs = readInputs(device);
    if (std::any_of(inputs.video.begin(), inputs.video.end(),
                    [](const VideoInput& in) { return in.standards; }))
        return true;
    v4l2_standard standard{};
    standard.index = 0;
    return device.ioctl(VIDIOC_ENUMSTD, &standard) == 0;
}

// Whether S_FMT would change the node's format: what the driver makes of the format asked
// for against what it captures now.
bool formatDiffers(const V4l2Device& device, v4l2_format wanted) {
    // wanted is a copy, so the driver's adjustments in VIDIOC_TRY_FMT do not reach the caller's
    // request. If 720x576 is asked for, the driver fits it to 704x576 and the node already
    // captures that, the sizes count as equal and the stream need not stop for them. If either
    // query fails, the formats count as different and VIDIOC_S_FMT is tried.
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (device.ioctl(VIDIOC_TRY_FMT, &wanted) < 0 || device.ioctl(VIDIOC_G_FMT, &current) < 0)
        return true;
    const v4l2_pix_format& a = wanted.fmt.pix;
    const v4l2_pix_format& b = current.fmt.pix;
    return a.width != b.width || a.height != b.height || a.pixelformat != b.pixelformat ||
           a.field != b.field || a.bytesperline != b.bytesperline;
}

std::string hexText(uint64_t value) {
    // The longest text is "0x", 16 digits and the closing zero, 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// The initialisers that query the node use the member device_, because the parameter has been
// moved from by then. This relies on device_ being declared ahead of pins_, hasStandards_ and
// chosenInput_.
V4l2CaptureFilter::V4l2CaptureFilter(std::shared_ptr<V4l2Device> device, NodeInfo node,
                                     DeviceHandle ksHandle, ProblemReport report, uint64_t standard,
                                     std::string input, PostToGuiThread later)
    : device_(std::move(device)),
      node_(std::move(node)),
      ksHandle_(ksHandle),
      report_(std::move(report)),
      pins_{std::make_shared<V4l2Pin>("Analog Video In", PinDirection::Input, nullptr),
            std::make_shared<V4l2Pin>("Capture", PinDirection::Output, device_)},
      hasStandards_(knowsStandards(*device_)),
      chosenStandard_(standard),
      chosenInput_(videoInputToSelect(*device_, input)),
      later_(std::move(later)) {}

V4l2CaptureFilter::~V4l2CaptureFilter() = default;

AnalogVideoDecoder* V4l2CaptureFilter::analogVideoDecoder() {
    return hasStandards_ ? this : nullptr;
}

void V4l2CaptureFilter::putTVFormat(int32_t format) {
    // A format that names no standard changes nothing.
    const uint64_t named = standardFor(format);
    if (named == 0) return;
    // The user's choice wins over the named standard, yet it takes effect only once a format that
    // names some standard arrives.
    standard_ = chosenStandard_ ? chosenStandard_ : named;
    applySettings();
}

void V4l2CaptureFilter::selectInput() {
    applySettings();
}

void V4l2CaptureFilter::tuned() {
    if (stream_) stream_->changed();
}

void V4l2CaptureFilter::applySettings() {
    // Remembered up front, since sendSetting() and applyFormat() may both reset stream_; a filter
    // that was not streaming is not started here.
    const bool streamed = stream_ != nullptr;
    if (chosenInput_ && *chosenInput_ != currentVideoInput(*device_)) {
        int index = *chosenInput_;
        sendSetting(VIDIOC_S_INPUT, "VIDIOC_S_INPUT", std::to_string(index), &index);
    }
    v4l2_std_id current = 0;
    // A failed query counts as a difference, so the standard is then sent anyway.
    if (standard_ != 0 && (device_->ioctl(VIDIOC_G_STD, &current) < 0 || current != standard_)) {
        v4l2_std_id standard = standard_;
        sendSetting(VIDIOC_S_STD, "VIDIOC_S_STD", hexText(standard), &standard);
    }
    applyFormat();
    if (streamed && !stream_) startStream();
}

void V4l2CaptureFilter::sendSetting(unsigned long request, const char* name,
                                    const std::string& value, void* arg) {
    if (stream_) {
        const int r = device_->ioctl(request, arg);
        if (r == 0) stream_->changed();
        // Only -EBUSY leads on to stopping the stream. Another error is reported and the picture
        // keeps running, as a restart would not change the driver's answer.
        if (r != -EBUSY) {
            if (r < 0) device_->refused(name, value, r);
            return;
        }
        stream_.reset();
    }
    device_->set(request, name, value, arg);
}

void V4l2CaptureFilter::applyFormat() {
    if (!size_) return;
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.width = static_cast<uint32_t>(size_->format.bmiHeader.biWidth);
    wanted.fmt.pix.height = static_cast<uint32_t>(size_->format.bmiHeader.biHeight);
    wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    wanted.fmt.pix.field = V4L2_FIELD_ANY;
    if (!formatDiffers(*device_, wanted)) return;
    // Drivers refuse a new format while buffers are allocated, so the stream and its buffers go
    // first.
    stream_.reset();
    // Refused when the size cannot be made; a driver without YUYV answers with its own format,
    // which the stream then refuses.
    device_->ioctl(VIDIOC_S_FMT, &wanted);
}

std::optional<std::vector<PropertyPage>> V4l2CaptureFilter::propertyPages() {
    return v4l2PropertyPages(*device_, node_, dropped_);
}

void V4l2CaptureFilter::connectPreview(VideoSink* renderer) {
    // Connecting the same renderer again must not interrupt the running stream.
    if (renderer == renderer_) return;
    stream_.reset();
    renderer_ = renderer;
}

void V4l2CaptureFilter::setFormat(const MediaType& type) {
    const int32_t width = type.format.bmiHeader.biWidth;
    const int32_t height = type.format.bmiHeader.biHeight;
    if (type.majortype != MajorType::Video || type.subtype != kSubtypeYUY2 || width <= 0 ||
        height <= 0)
        return;
    // Kept even when nothing streams, so that applySettings() can ask for this size again after a
    // change of standard.
    size_ = type;
    const bool streamed = stream_ != nullptr;
    applyFormat();
    if (streamed && !stream_) startStream();
}

void V4l2CaptureFilter::setRunning(bool running) {
    running_ = running;
    if (running && (!stream_ || stream_->ended())) startStream();
    // With a deferred start stream_ is still null here; startStreamNow() then passes running_ on
    // itself.
    if (stream_) stream_->show(running);
}

void V4l2CaptureFilter::startStream() {
    // The old stream is released before a new one is made, as both would use the same device's
    // buffers.
    stream_.reset();
    if (!renderer_) return;
    if (!later_) {
        startStreamNow();
        return;
    }
    // Several requests before the posted call runs collapse into one start; the flag is cleared
    // when that call runs.
    if (std::exchange(startPending_, true)) return;
    // Holds only a weak reference, so a waiting start neither keeps a removed filter alive nor
    // touches a destroyed one.
    later_([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->startPending_ = false;
        // Meanwhile a setting may have started it, or the preview gone.
        if (!self->stream_ && self->renderer_) self->startStreamNow();
    });
}

void V4l2CaptureFilter::startStreamNow() {
    std::string problem;
    stream_ = V4l2Stream::start(device_, *renderer_, report_, dropped_, problem);
    if (!stream_) {
        report_(problem);
        return;
    }
    // Reads running_ at the time of the start, so a graph paused while the start was waiting gets
    // a stream whose frames are not shown.
    stream_->show(running_);
}

}  // namespace efir::v4l2
