#pragma once
// The file errors efir reports, from the operating system's errno values: the one place where
// an errno becomes a message the user reads.

#include "platform/Errors.h"

namespace efir {

// The code of "Disk full": fewer bytes written than asked.
inline constexpr int kDiskFullCode = 101;

// The error for an errno value.
EInOutError inOutErrorFor(int osError);

}  // namespace efir
