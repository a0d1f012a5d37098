#pragma once
// A mixer whose server is the test: it keeps one volume and mute, and reports a change made
// "elsewhere" the way a sound server's notification would.

#include "platform/Mixer.h"

namespace efir::test {

class FakeMixer : public Mixer {
  public:
    bool readVolume(int, int, VolumeReading& reading) override {
        reading.left = reading.right = level;
        reading.mute = muted ? 1 : 0;
        return true;
    }
    bool setVolume(int, int, int32_t left, int32_t, int32_t mute) override {
        level = left;
        if (mute >= 0) muted = mute != 0;
        ++volumeWrites;
        return true;
    }
    bool readMute(bool& m) override {
        m = muted;
        return true;
    }
    bool setMute(bool m) override {
        muted = m;
        ++muteWrites;
        return true;
    }
    void setOnControlChange(std::function<void()> handler) override {
        changed_ = std::move(handler);
    }

    // Another program changed the mute on the server.
    void muteElsewhere(bool m) {
        muted = m;
        if (changed_) changed_();
    }

    int32_t level = 0;
    bool muted = false;
    int volumeWrites = 0;
    int muteWrites = 0;

  private:
    std::function<void()> changed_;
};

}  // namespace efir::test
