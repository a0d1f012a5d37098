#pragma once
// The RDS groups a station sends for its name and RadioText, as blocks in the order they go
// out: the name in four 0B groups, then the RadioText in 2A groups (ended by a carriage
// return when shorter than 64 characters). A transmitter repeats them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RdsDecoder.h"

namespace efir {

// name: up to 8 characters, radioText: up to 64 (both ASCII; longer is cut); pi: the
// station's programme identification; textB: the RadioText's A/B flag.
std::vector<RdsBlock> rdsBlocks(uint16_t pi, const std::string& name, const std::string& radioText,
                                bool textB = false);

}  // namespace efir
