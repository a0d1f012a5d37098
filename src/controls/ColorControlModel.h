#pragma once
// The video window's colour control: the seven values, their ranges and messages, and how
// they reach the picture. While the display path is set up the values are applied at once;
// otherwise they are held until the next set-up.

#include "platform/ColorControl.h"

namespace efir {

class ColorControlModel : public ColorControl {
  public:
    explicit ColorControlModel(ColorHardware& hardware) : hardware_(hardware) {}

    int32_t brightness() override { return current().brightness; }
    int32_t contrast() override { return current().contrast; }
    int32_t hue() override { return current().hue; }
    int32_t saturation() override { return current().saturation; }
    int32_t gamma() override { return current().gamma; }
    void setBrightness(int32_t value) override;
    void setContrast(int32_t value) override;
    void setHue(int32_t value) override;
    void setSaturation(int32_t value) override;
    void setGamma(int32_t value) override;

    // The display path is set up: remember the hardware's values to restore, apply ours.
    void displaySetUp();
    // The renderer leaves the graph: the values to restore come back into effect.
    void displayTornDown();
    bool displayActive() const { return active_; }
    const ColorValues& values() const { return values_; }

  private:
    const ColorValues& current();  // re-read from the hardware while active
    void store(int32_t ColorValues::*member, int32_t value, int32_t low, int32_t high,
               const char* rangeText);

    ColorHardware& hardware_;
    ColorValues values_;
    ColorValues restore_;
    bool active_ = false;
};

}  // namespace efir
