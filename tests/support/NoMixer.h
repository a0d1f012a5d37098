#pragma once
// A mixer with no sound server behind it: reads change nothing, sets do nothing.

#include "platform/Mixer.h"

namespace efir {

class NoMixer : public Mixer {
  public:
    bool readVolume(int, int, VolumeReading&) override { return false; }
    bool setVolume(int, int, int32_t, int32_t, int32_t) override { return false; }
    bool readMute(bool&) override { return false; }
    bool setMute(bool) override { return false; }
    void setOnControlChange(std::function<void()>) override {}
};

}  // namespace efir
