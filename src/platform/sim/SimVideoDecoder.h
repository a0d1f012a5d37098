#pragma once
// The card's analogue video decoder, shared by every capture filter instance: it keeps the
// video standard it was last given. GUI thread only.

#include <cstdint>
#include <string>

#include "platform/CaptureFilter.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

class SimVideoDecoder : public AnalogVideoDecoder {
  public:
    explicit SimVideoDecoder(SimTrace& trace) : trace_(trace) {}

    void putTVFormat(int32_t format) override;
    int32_t tvFormat() const { return format_; }

  private:
    SimTrace& trace_;
    int32_t format_ = 0;  // not set until a program chooses one
};

// A standard's name as a user knows it ("SECAM K"); "not set" for 0, hex for unknown codes.
std::string videoStandardName(int32_t format);

}  // namespace efir::sim
