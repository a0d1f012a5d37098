/*
 * Turns one GStreamer sample into a VideoFrame by reading the format from its caps, mapping its
 * buffer, and then either lending the mapped bytes or copying them. The mapping has one owner at a
 * time. When lending, it moves into the release callable of the frame's FrameLoan, which unmaps
 * it. When copying, frameFromSample unmaps it before returning. packedI420 decides between the two
 * for I420, while YUY2, having a single plane, needs no such test.
 */
#include "platform/gst/SampleFrame.h"

#include <gst/video/video.h>

#include <memory>

namespace efir {

namespace {

// Each line is copied without the padding that the stride adds. Planes land one behind the other
// in call order, so the caller must append Y, then U, then V.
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

// Whether the planes lie as VideoFrame's I420: U right after the Y plane's lines, V right
// after U's, both with half the Y plane's stride, rounded up.
bool packedI420(const GstVideoFrame& frame, int height) {
    const auto* y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const auto* u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
    const auto* v = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2));
    const ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // With a Y stride of 1920 and 1080 lines, U must start 2073600 bytes after Y with stride 960,
    // and V 518400 bytes after U. A Y stride of 644 needs chroma strides of 322; planes padded to
    // 324 are copied instead.
    const ptrdiff_t chromaStride = (stride + 1) / 2;
    return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1) == chromaStride &&
           GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2) == chromaStride && u == y + stride * height &&
           v == u + chromaStride * ((height + 1) / 2);
}

}  // namespace

std::shared_ptr<const VideoFrame> frameFromSample(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return nullptr;
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    if (format != GST_VIDEO_FORMAT_I420 && format != GST_VIDEO_FORMAT_YUY2) return nullptr;

    // The mapping holds a reference to the buffer until it is unmapped.
    auto mapped = std::make_unique<GstVideoFrame>();
    if (!gst_video_frame_map(mapped.get(), &info, buffer, GST_MAP_READ)) return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_INFO_WIDTH(&info);
    frame->height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t width = frame->width, height = frame->height;
    // 720x576 with a pixel aspect of 16/15 gives 11520 / 8640, or 4:3. A zero height or
    // denominator leaves the field's default instead of dividing by zero.
    if (height > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
        frame->displayAspect = static_cast<double>(width) * GST_VIDEO_INFO_PAR_N(&info) /
                               (static_cast<double>(height) * GST_VIDEO_INFO_PAR_D(&info));
    // Empties mapped, so it can be called once, and the code after it must not touch the mapping
    // again; both callers return at once.
    const auto lend = [&frame, &mapped](size_t bytes) {
        frame->stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0);
        const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(mapped.get(), 0));
        frame->loan = std::make_shared<FrameLoan>(
            data, bytes, [kept = std::shared_ptr<GstVideoFrame>(std::move(mapped))] {
                gst_video_frame_unmap(kept.get());
            });
        return frame;
    };
    const size_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    if (format == GST_VIDEO_FORMAT_I420) {
        frame->format = PixelFormat::I420;
        if (packedI420(*mapped, frame->height)) {
            const size_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0);
            return lend(stride * height + 2 * ((stride + 1) / 2) * chromaHeight);
        }
        frame->stride = frame->width;
        // A 5x3 picture takes 15 + 2 * 3 * 2 = 27 bytes, the odd sides being rounded up for
        // chroma.
        frame->data.reserve(width * height + 2 * chromaWidth * chromaHeight);
        appendPlane(frame->data, *mapped, 0, width, frame->height);
        appendPlane(frame->data, *mapped, 1, chromaWidth, static_cast<int>(chromaHeight));
        appendPlane(frame->data, *mapped, 2, chromaWidth, static_cast<int>(chromaHeight));
    } else {
        frame->format = PixelFormat::YUY2;
        return lend(static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(mapped.get(), 0)) * height);
    }
    // The unique_ptr frees only the GstVideoFrame struct, so the copying path has to unmap it by
    // hand.
    gst_video_frame_unmap(mapped.get());
    return frame;
}

}  // namespace efir
