#pragma once
// The video window's colour control: seven values, each set checked against its range.

#include <cstdint>

namespace efir {

struct ColorValues {
    int32_t brightness = 750;    // IRE x 100
    int32_t contrast = 10000;    // gain x 100
    int32_t hue = 0;             // degrees
    int32_t saturation = 10000;  // gain x 100
    int32_t sharpness = 5;
    int32_t gamma = 1;  // gamma units
    bool colorEnable = true;
    bool operator==(const ColorValues&) const = default;
};

// Where the colour control's values take effect (the picture converter of the video window).
class ColorHardware {
  public:
    virtual ~ColorHardware() = default;
    // The values in effect, as apply() last set them; false when the hardware read fails (the
    // control then falls back to the initial values).
    virtual bool read(ColorValues& values) = 0;
    // Must make the values take effect on the picture at once.
    virtual void apply(const ColorValues& values) = 0;
};

// Implemented once, in the logic, over a video window's ColorHardware; backends never do.
class ColorControl {
  public:
    virtual ~ColorControl() = default;
    // Getters return the value in effect; setters raise EColorRangeError outside the range.
    virtual int32_t brightness() = 0;
    virtual int32_t contrast() = 0;
    virtual int32_t hue() = 0;
    virtual int32_t saturation() = 0;
    virtual int32_t gamma() = 0;
    virtual void setBrightness(int32_t value) = 0;
    virtual void setContrast(int32_t value) = 0;
    virtual void setHue(int32_t value) = 0;
    virtual void setSaturation(int32_t value) = 0;
    virtual void setGamma(int32_t value) = 0;
};

}  // namespace efir
