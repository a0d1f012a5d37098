/*
 * Checks a requested video format and, when it passes, writes its size to the trace and hands that
 * size to the capture filter.
 */
#include "platform/sim/SimStreamConfig.h"

#include <string>

namespace efir::sim {

namespace {

bool accepted(const MediaType& type) {
    const int32_t w = type.format.bmiHeader.biWidth;
    const int32_t h = type.format.bmiHeader.biHeight;
    return type.majortype == MajorType::Video && type.subtype == kSubtypeYUY2 && w >= 2 &&
           w <= kMaxFrameWidth && w % 2 == 0 && h >= 1 && h <= kMaxFrameHeight;
}

}  // namespace

void SimStreamConfig::setFormat(const MediaType& type) {
    // Holds the filter alive until the call ends; a filter already gone returns before the trace
    // line.
    const std::shared_ptr<SimCaptureFilter> filter = filter_.lock();
    if (!filter || !accepted(type)) return;
    const FrameSize size{type.format.bmiHeader.biWidth, type.format.bmiHeader.biHeight};
    trace_.line("graph SetFormat " + std::to_string(size.width) + "x" +
                std::to_string(size.height));
    filter->setFrameSize(size);
}

}  // namespace efir::sim
