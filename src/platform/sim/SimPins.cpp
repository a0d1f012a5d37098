/*
 * Builds a filter's pin list from a fixed table of names and directions. makeSimPins() walks the
 * positions from 0, reads the table while it lasts and makes up further outputs after it. A pin's
 * contents are set at construction and handed out as copies, so several holders can share one pin.
 */
#include "platform/sim/SimPins.h"

#include <array>
#include <string>
#include <utility>

namespace efir::sim {

namespace {

class SimPin : public Pin {
  public:
    SimPin(std::string name, PinDirection direction, std::vector<MediaType> types)
        : name_(std::move(name)), direction_(direction), types_(std::move(types)) {}
    std::string name() const override { return name_; }
    PinDirection direction() const override { return direction_; }
    std::vector<MediaType> enumMediaTypes() const override { return types_; }

  private:
    std::string name_;
    PinDirection direction_;
    std::vector<MediaType> types_;
};

struct PinShape {
    const char* name;
    PinDirection direction;
};

constexpr std::array<PinShape, 5> kPins{{
    {"Analog Video In", PinDirection::Input},
    {"Capture", PinDirection::Output},
    {"VBI", PinDirection::Output},
    {"Analog Audio In", PinDirection::Input},
    {"Audio Out", PinDirection::Output},
}};

// An index into kPins: it must move with the "Capture" row, or the formats would land on another
// pin.
constexpr int kVideoOutPin = 1;

std::vector<MediaType> videoOutFormats() {
    // The native PAL/SECAM size first, then the sizes the scaler offers.
    return {yuy2MediaType(704, 576), yuy2MediaType(640, 480), yuy2MediaType(352, 288),
            yuy2MediaType(320, 240), yuy2MediaType(160, 120)};
}

}  // namespace

MediaType yuy2MediaType(int32_t width, int32_t height) {
    return uncompressedVideoType(kSubtypeYUY2, width, height, 16, kFrameTime);
}

std::vector<std::shared_ptr<Pin>> makeSimPins(int count, bool withFormats) {
    std::vector<std::shared_ptr<Pin>> pins;
    for (int i = 0; i < count; ++i) {
        // With a count of 7, positions 0 to 4 come from the table and the last two become "Output
        // 5" and "Output 6"; a count of 0 gives an empty list.
        const bool known = i < static_cast<int>(kPins.size());
        std::string name = known ? kPins[i].name : "Output " + std::to_string(i);
        const PinDirection direction = known ? kPins[i].direction : PinDirection::Output;
        std::vector<MediaType> types;
        if (i == kVideoOutPin && withFormats) types = videoOutFormats();
        pins.push_back(std::make_shared<SimPin>(std::move(name), direction, std::move(types)));
    }
    return pins;
}

}  // namespace efir::sim
