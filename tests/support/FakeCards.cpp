/*
 * Describes several TV capture cards as data and loads them into a fake kernel for tests. The card
 * functions start from pciCard() or another card, change what sets theirs apart, and derive the
 * radio node from the video node. radioNodeOf() copies the driver, bus and sysfs entries, so these
 * must be final before it is called. addCard() then registers the nodes, the I2C adapter and the
 * directories.
 */
#include "support/FakeCards.h"

namespace efir::test {

namespace {

constexpr const char* kPciDevices = "/sys/bus/pci/devices";

FakeVideoNode radioNodeOf(const FakeVideoNode& video) {
    FakeVideoNode radio;
    radio.path = "/dev/radio0";
    radio.card = video.card;
    radio.bus = video.bus;
    radio.driver = video.driver;
    radio.caps = V4L2_CAP_RADIO | V4L2_CAP_TUNER;
    // A radio node has no pictures or inputs to offer, so whatever lists a new FakeVideoNode
    // starts with are emptied.
    radio.formats.clear();
    radio.standards.clear();
    radio.inputs.clear();
    radio.audioInputs.clear();
    radio.controls = {{V4L2_CID_AUDIO_MUTE, "Mute", V4L2_CTRL_TYPE_BOOLEAN, 1}};
    radio.sysfsEntries = video.sysfsEntries;
    return radio;
}

FakeCard pciCard(std::string name, std::string driver, std::string function) {
    FakeCard card;
    card.name = std::move(name);
    card.video.card = card.name;
    card.video.driver = std::move(driver);
    card.video.bus = "PCI:" + function;
    // In V4L2's steps of 62.5 kHz: 796 is 49.75 MHz, 7540 is 471.25 MHz and 9076 is 567.25 MHz.
    card.video.stations = {796, 7540, 9076};  // R1, 21 and 33
    return card;
}

}  // namespace

FakeCard cx88Card() {
    FakeCard card = pciCard("cx88", "cx8800", "0000:01:00.0");
    card.video.settingsBusyWithBuffers = true;
    card.video.heightFollowsStandard = true;
    card.video.powerOnStandard = V4L2_STD_NTSC_M;
    card.video.powerOnInput = 1;
    card.video.standards = {
        {V4L2_STD_PAL_BG, "PAL-BG"}, {V4L2_STD_SECAM_DK, "SECAM-DK"}, {V4L2_STD_NTSC_M, "NTSC-M"}};
    card.video.audioInputs.clear();
    // With the list of audio inputs empty, no video input may still refer to one.
    for (FakeInput& input : card.video.inputs) input.audioset = 0;
    // The adapter and the sound hang under function 1 when cx88-alsa met the card first.
    card.video.sysfsEntries = {"driver", "video4linux"};
    card.radio = radioNodeOf(card.video);
    card.sysfs[kPciDevices] = {"0000:00:1f.0", "0000:01:00.0", "0000:01:00.1", "0000:01:00.2"};
    card.sysfs[std::string(kPciDevices) + "/0000:01:00.0"] = card.video.sysfsEntries;
    // The I2C adapter and the sound are listed here and not under the video's function 0, so they
    // are found only by looking at the card's other functions.
    card.sysfs[std::string(kPciDevices) + "/0000:01:00.1"] = {"driver", "i2c-3", "sound"};
    card.sysfs[std::string(kPciDevices) + "/0000:01:00.1/sound"] = {"card1"};
    card.sysfs[std::string(kPciDevices) + "/0000:01:00.2"] = {"driver"};
    return card;
}

FakeCard bttvCard() {
    FakeCard card = pciCard("bttv", "bttv", "0000:03:00.0");
    card.radio = radioNodeOf(card.video);
    card.sysfs[kPciDevices] = {"0000:03:00.0", "0000:03:00.1"};
    card.sysfs[std::string(kPciDevices) + "/0000:03:00.0"] = card.video.sysfsEntries;
    // Function 1 has a driver but lists neither an I2C adapter nor sound.
    card.sysfs[std::string(kPciDevices) + "/0000:03:00.1"] = {"driver"};
    return card;
}

FakeCard saa7134Card() {
    FakeCard card = pciCard("saa7134", "saa7134", "0000:04:00.0");
    // One PCI function carries everything here, so the video node's own entries already lead to
    // the adapter and the sound.
    card.video.sysfsEntries = {"driver", "i2c-3", "sound", "video4linux"};
    card.radio = radioNodeOf(card.video);
    card.sysfs[kPciDevices] = {"0000:04:00.0"};
    card.sysfs[std::string(kPciDevices) + "/0000:04:00.0"] = card.video.sysfsEntries;
    card.sysfs[std::string(kPciDevices) + "/0000:04:00.0/sound"] = {"card1"};
    return card;
}

FakeCard vividCard() {
    FakeCard card = pciCard("vivid", "vivid", "0000:05:00.0");
    // Replaces the PCI address that pciCard() filled in, before the radio node copies it.
    card.video.bus = "platform:vivid-000";
    card.video.settingsBusyWithBuffers = true;
    card.video.inputs = {{"TV", V4L2_INPUT_TYPE_TUNER, 0b01, 0},
                         {"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0, 0, false},
                         {"S-Video 1", V4L2_INPUT_TYPE_CAMERA, 0b10, 0}};
    card.video.powerOnInput = 1;
    card.radio = radioNodeOf(card.video);
    return card;
}

FakeCard heldTunerCard() {
    FakeCard card = bttvCard();
    // Only the description's name changes; both nodes still report the card as bttv.
    card.name = "bttv, tuner held";
    card.adapter.busyAddresses = {0x61};
    return card;
}

// The radio nodes built here share the path /dev/radio0, so two of these cards in one kernel would
// give it the same path twice.
void addCard(FakeKernel& kernel, const FakeCard& card) {
    kernel.addNode(card.video);
    kernel.addNode(card.radio);
    kernel.addAdapter(card.adapter);
    for (const auto& [path, entries] : card.sysfs) kernel.addDirectory(path, entries);
}

}  // namespace efir::test
