#pragma once
// Which ALSA capture device carries a card's sound. A PCI card's sound is a device of the
// same slot, often on another function of it (cx88 puts it on function 1); sysfs lists each
// function's sound cards and their PCM devices.

#include <string>

#include "platform/v4l2/Kernel.h"

namespace efir::v4l2 {

// "hw:N,D" for the card whose QUERYCAP bus_info is busInfo ("PCI:0000:03:00.0"); empty when
// no function of its slot has an ALSA capture device, or the card is not on PCI.
std::string alsaCaptureDevice(Kernel& kernel, const std::string& busInfo);

}  // namespace efir::v4l2
