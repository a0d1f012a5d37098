#pragma once
// The capture filter's property pages as a user reads them: the decoder's video standard,
// the crossbar's inputs, the stream format and the tuner.

#include <string>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/sim/SimCaptureFilter.h"

namespace efir::sim {

// Pages of parts the filter does not offer are left out.
std::vector<PropertyPage> simPropertyPages(const std::string& deviceName, const SimCardParts& parts,
                                           FrameSize size);

}  // namespace efir::sim
