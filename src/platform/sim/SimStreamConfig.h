#pragma once
// The stream format of one filter instance's video output. It takes YUY2 at any size the
// card's scaler makes: an even width of 2 to 1920 pixels and a height of 1 to 1152 (twice
// the full PAL/SECAM frame at most). Only the subtype and the bitmap header's width and
// height are looked at, as the driver does; anything else is refused and leaves the format
// as it was. GUI thread.

#include <memory>
#include <utility>

#include "platform/StreamConfig.h"
#include "platform/sim/SimCaptureFilter.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

constexpr int32_t kMaxFrameWidth = 1920;   // pixels
constexpr int32_t kMaxFrameHeight = 1152;  // pixels

class SimStreamConfig : public StreamConfig {
  public:
    // The filter may go away first; the format then goes nowhere.
    SimStreamConfig(std::weak_ptr<SimCaptureFilter> filter, SimTrace& trace)
        : filter_(std::move(filter)), trace_(trace) {}

    void setFormat(const MediaType& type) override;

  private:
    std::weak_ptr<SimCaptureFilter> filter_;
    SimTrace& trace_;
};

}  // namespace efir::sim
