/*
 * Copies a decoded sample into a VideoFrame that owns its bytes, so the caller can release the
 * sample once the call returns. The format is checked first, then the buffer is mapped for reading
 * and the packed sizes are worked out. The planes are appended one after another, so the order of
 * those calls is the layout of the data.
 */
#include "platform/gst/FrameCopy.h"

#include <gst/video/video.h>

namespace efir {

namespace {

void appendPlane(std::vector<uint8_t>& out, const GstVideoFrame& frame, int plane,
                 size_t bytesPerLine, int lines) {
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
    for (int line = 0; line < lines; ++line) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(line) * srcStride;
        // Appended rather than written into a sized vector: no zero-filling first.
        out.insert(out.end(), row, row + bytesPerLine);
    }
}

}  // namespace

std::shared_ptr<const VideoFrame> frameFromSample(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return nullptr;
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    if (format != GST_VIDEO_FORMAT_I420 && format != GST_VIDEO_FORMAT_YUY2) return nullptr;

    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_INFO_WIDTH(&info);
    frame->height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t width = frame->width, height = frame->height;
    // 720x576 with 16/15 pixels gives 11520 / 8640, about 1.33. A zero height or denominator
    // leaves the field's default.
    if (height > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
        frame->displayAspect = static_cast<double>(width) * GST_VIDEO_INFO_PAR_N(&info) /
                               (static_cast<double>(height) * GST_VIDEO_INFO_PAR_D(&info));
    if (format == GST_VIDEO_FORMAT_I420) {
        // Rounded up so that an odd last column or row keeps its colour: a width of 5 needs 3
        // chroma bytes.
        const size_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        frame->format = PixelFormat::I420;
        frame->stride = frame->width;
        frame->data.reserve(width * height + 2 * chromaWidth * chromaHeight);
        appendPlane(frame->data, mapped, 0, width, frame->height);
        appendPlane(frame->data, mapped, 1, chromaWidth, static_cast<int>(chromaHeight));
        appendPlane(frame->data, mapped, 2, chromaWidth, static_cast<int>(chromaHeight));
    } else {
        // A width of 5 takes 3 groups, 12 bytes.
        const size_t lineBytes = (width + 1) / 2 * 4;  // whole Y0 U Y1 V groups
        frame->format = PixelFormat::YUY2;
        frame->stride = static_cast<int>(lineBytes);
        frame->data.reserve(lineBytes * height);
        appendPlane(frame->data, mapped, 0, lineBytes, frame->height);
    }
    gst_video_frame_unmap(&mapped);
    return frame;
}

}  // namespace efir
