#pragma once
// Stream format of the capture filter's preview pin.

#include "platform/MediaType.h"

namespace efir {

class StreamConfig {
  public:
    virtual ~StreamConfig() = default;
    // Must set the preview's frame size for a YUY2 type the card can deliver; any other type
    // is refused and leaves the format as it was. The result is not examined by callers.
    virtual void setFormat(const MediaType& type) = 0;
};

}  // namespace efir
