#pragma once
// Stream format of the capture filter's preview pin.

#include "platform/MediaType.h"

namespace efir {

class StreamConfig {
  public:
    virtual ~StreamConfig() = default;
    virtual void setFormat(const MediaType& type) = 0;  // result not examined by callers
};

}  // namespace efir
