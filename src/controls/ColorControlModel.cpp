/*
 * Holds the picture values and passes them to the hardware while the display path is set up.
 * Between displaySetUp and displayTornDown a get reads the hardware and a set writes to it;
 * outside them both use the held values alone.
 */
#include "controls/ColorControlModel.h"

#include <string>

#include "platform/Errors.h"

namespace efir {

const ColorValues& ColorControlModel::current() {
    // A failed hardware read falls back to the initial values.
    if (active_ && !hardware_.read(values_)) values_ = ColorValues{};
    return values_;
}

void ColorControlModel::store(int32_t ColorValues::*member, int32_t value, int32_t low,
                              int32_t high, const char* rangeText) {
    // Refused before anything is written: contrast takes 20000, while 20001 throws and the old
    // value stays.
    if (value < low || value > high)
        throw EColorRangeError("Value " + std::to_string(value) +
                               " out of range. Value must bee between " + rangeText);
    values_.*member = value;
    if (active_) hardware_.apply(values_);
}

void ColorControlModel::setBrightness(int32_t v) {
    store(&ColorValues::brightness, v, 0, 10000, "0 -> 10.000");
}
void ColorControlModel::setContrast(int32_t v) {
    store(&ColorValues::contrast, v, 0, 20000, "0 -> 20.000");
}
void ColorControlModel::setSaturation(int32_t v) {
    store(&ColorValues::saturation, v, 0, 20000, "0 -> 20.000");
}
void ColorControlModel::setHue(int32_t v) {
    store(&ColorValues::hue, v, -180, 180, "-180 -> 180");
}
void ColorControlModel::setGamma(int32_t v) {
    store(&ColorValues::gamma, v, 1, 500, "1 -> 500");
}

void ColorControlModel::displaySetUp() {
    // Read before ours are applied; afterwards the hardware would no longer hold the values to
    // restore.
    if (!hardware_.read(restore_)) restore_ = ColorValues{};
    active_ = true;
    hardware_.apply(values_);
}

void ColorControlModel::displayTornDown() {
    if (!active_) return;
    // The held values are replaced too, so the next set-up applies these unless a setter changes
    // them first.
    values_ = restore_;
    hardware_.apply(values_);
    active_ = false;
}

}  // namespace efir
