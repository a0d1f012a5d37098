#pragma once
// The cards efir names, as their drivers present them to the scripted kernel: where they differ
// from one another is what the presets hold (when a standard or input may be set, the largest
// height, audio inputs, the radio node, the sound device, where the I2C adapter hangs, whether
// the kernel holds the tuner's address).

#include <map>
#include <string>
#include <vector>

#include "support/FakeKernel.h"

namespace efir::test {

struct FakeCard {
    std::string name;  // for the test's report
    FakeVideoNode video;
    FakeVideoNode radio;  // the radio node, /dev/radio0
    FakeI2cAdapter adapter;
    // sysfs folders beyond the nodes' device folders: the PCI slot's functions, sound cards.
    std::map<std::string, std::vector<std::string>> sysfs;
};

// cx88: standard and input refused while buffers exist, the largest height the standard's, no
// audio inputs, the radio node, the sound and the I2C adapter on function 1 of the slot.
FakeCard cx88Card();
// bttv: the standard accepted while streaming, the radio node, no sound device.
FakeCard bttvCard();
// saa7134: as bttv, with its sound device on the same function.
FakeCard saa7134Card();
// vivid's TV card: as cx88 refuses, with a camera-style input current at power-on.
FakeCard vividCard();
// bttv whose tuner address a kernel driver holds.
FakeCard heldTunerCard();

void addCard(FakeKernel& kernel, const FakeCard& card);

}  // namespace efir::test
