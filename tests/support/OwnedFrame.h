#pragma once
// A frame with bytes of its own, for sinks that keep what they were shown: a lent frame kept
// would hold its lender's buffer for the rest of the test.

#include <memory>

#include "platform/VideoSink.h"

namespace efir::test {

inline std::shared_ptr<const VideoFrame> ownedCopy(const VideoFrame& frame) {
    auto copy = std::make_shared<VideoFrame>(frame);
    const auto held = frame.hold();
    copy->data.assign(frame.bytes(), frame.bytes() + frame.byteCount());
    copy->loan.reset();
    return copy;
}

}  // namespace efir::test
