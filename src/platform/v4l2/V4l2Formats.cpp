/*
 * Turns what the driver says of its pixel formats, frame sizes and standard into a list of media
 * types. The frame time is read once and shared by the whole list; each format is then paired with
 * each of its sizes. Formats come with YUYV in front, and both the order of the list and the YUYV
 * check rest on that.
 */
#include "platform/v4l2/V4l2Formats.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <utility>

namespace efir::v4l2 {

namespace {

// One second is 10,000,000 units: divided by 25 it gives 400,000, and by 30000/1001 it gives
// 333,667 when rounded.
constexpr int64_t kFrameTime625 = 400'000;  // 100 ns: 25 frames a second
constexpr int64_t kFrameTime525 = 333'667;  // 100 ns: 29.97 frames a second
// Asked of a driver that lists no sizes: it answers with the largest it can make.
constexpr uint32_t kLargestAsked = 16384;  // pixels

struct Size {
    uint32_t width;   // pixels
    uint32_t height;  // pixels
};

// Averages over the whole frame: a 4:2:0 format has 8 bits of luma and 4 of shared chroma for each
// pixel, so 12. A format not listed here gives 0, and its media type is still built with that 0.
uint16_t bitsPerPixel(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case V4L2_PIX_FMT_GREY:
            return 8;
        case V4L2_PIX_FMT_YUV420:
        case V4L2_PIX_FMT_YVU420:
        case V4L2_PIX_FMT_NV12:
        case V4L2_PIX_FMT_YUV411P:
            return 12;
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY:
        case V4L2_PIX_FMT_YVYU:
        case V4L2_PIX_FMT_RGB555:
        case V4L2_PIX_FMT_RGB565:
        case V4L2_PIX_FMT_YUV422P:
            return 16;
        case V4L2_PIX_FMT_RGB24:
        case V4L2_PIX_FMT_BGR24:
            return 24;
        case V4L2_PIX_FMT_RGB32:
        case V4L2_PIX_FMT_BGR32:
            return 32;
        default:
            return 0;
    }
}

std::vector<uint32_t> pixelFormats(const V4l2Device& device) {
    std::vector<uint32_t> formats;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver refuses the first index past its last format, which ends the loop; a node
        // that refuses index 0 gives an empty list.
        if (device.ioctl(VIDIOC_ENUM_FMT, &desc) < 0) break;
        formats.push_back(desc.pixelformat);
    }
    // The video window shows YUYV; it leads wherever the driver lists it.
    std::stable_partition(formats.begin(), formats.end(),
                          [](uint32_t f) { return f == V4L2_PIX_FMT_YUYV; });
    return formats;
}

std::vector<Size> frameSizes(const V4l2Device& device, uint32_t pixelFormat) {
    std::vector<Size> sizes;
    for (uint32_t i = 0;; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = pixelFormat;
        if (device.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({size.discrete.width, size.discrete.height});
            continue;
        }
        // A range: its largest and its smallest size.
        sizes.push_back({size.stepwise.max_width, size.stepwise.max_height});
        sizes.push_back({size.stepwise.min_width, size.stepwise.min_height});
        // A range is described whole by a single entry, so there is no next index to ask for.
        break;
    }
    if (!sizes.empty()) return sizes;
    // Analogue capture drivers list no sizes; their scaler makes any size up to a largest one.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kLargestAsked;
    format.fmt.pix.height = kLargestAsked;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // VIDIOC_TRY_FMT adjusts the request without changing the node's settings. The driver may
    // answer with another pixel format, whose size would say nothing about the one asked for, so
    // such an answer is dropped and the format yields no media type.
    if (device.ioctl(VIDIOC_TRY_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixelFormat)
        sizes.push_back({format.fmt.pix.width, format.fmt.pix.height});
    return sizes;
}

MediaType mediaType(uint32_t pixelFormat, Size size, int64_t frameTime) {
    return uncompressedVideoType(subtypeFor(pixelFormat), static_cast<int32_t>(size.width),
                                 static_cast<int32_t>(size.height), bitsPerPixel(pixelFormat),
                                 frameTime);
}

}  // namespace

int64_t frameTime(const V4l2Device& device) {
    v4l2_std_id standard = 0;
    // The standard is a bit mask and may hold several. Only a mask with 525-line bits and no
    // 625-line bits gives 29.97 frames; a mixed mask, an empty one or a failed query gives 25.
    if (device.ioctl(VIDIOC_G_STD, &standard) == 0 && (standard & V4L2_STD_525_60) &&
        !(standard & V4L2_STD_625_50))
        return kFrameTime525;
    return kFrameTime625;
}

uint32_t subtypeFor(uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_YUYV ? kSubtypeYUY2 : pixelFormat;
}

std::vector<MediaType> enumMediaTypes(const V4l2Device& device) {
    std::vector<MediaType> types;
    const int64_t time = frameTime(device);
    for (uint32_t format : pixelFormats(device))
        for (Size size : frameSizes(device, format)) types.push_back(mediaType(format, size, time));
    return types;
}

bool offersYuyv(const V4l2Device& device) {
    const std::vector<uint32_t> formats = pixelFormats(device);
    // pixelFormats moves YUYV to the front, so looking at the first entry is enough.
    return !formats.empty() && formats.front() == V4L2_PIX_FMT_YUYV;
}

}  // namespace efir::v4l2
