/*
 * Holds what one bound filter needs: pins built once from the configuration, the handle given to
 * it, the shared card parts, and the preview state. mutex_ is taken separately for the renderer
 * and the size, so a reader calling both getters may see them from different moments.
 */
#include "platform/sim/SimCaptureFilter.h"

#include <utility>

#include "platform/sim/SimPins.h"
#include "platform/sim/SimPropertyPages.h"
#include "platform/sim/SimVideoDecoder.h"

namespace efir::sim {

SimCaptureFilter::SimCaptureFilter(const SimConfig& config, std::string deviceName,
                                   std::optional<DeviceHandle> ksHandle, SimCardParts parts)
    : deviceName_(std::move(deviceName)),
      pins_(makeSimPins(config.pinCount, config.outputHasMediaTypes)),
      ksHandle_(ksHandle),
      hasPropertyPages_(config.hasPropertyPages),
      parts_(std::move(parts)) {}

// The pointer stays owned by parts_ and is null when the filter was given no decoder.
AnalogVideoDecoder* SimCaptureFilter::analogVideoDecoder() {
    return parts_.decoder.get();
}

std::optional<std::vector<PropertyPage>> SimCaptureFilter::propertyPages() {
    if (!hasPropertyPages_) return std::nullopt;
    return simPropertyPages(deviceName_, parts_, frameSize());
}

void SimCaptureFilter::connectPreview(VideoSink* renderer) {
    std::lock_guard lock(mutex_);
    renderer_ = renderer;
}

VideoSink* SimCaptureFilter::previewRenderer() const {
    std::lock_guard lock(mutex_);
    return renderer_;
}

void SimCaptureFilter::setFrameSize(FrameSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

FrameSize SimCaptureFilter::frameSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

}  // namespace efir::sim
