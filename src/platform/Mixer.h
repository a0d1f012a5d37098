#pragma once
// The sound server's master volume of the default output, scaled to 0..65535, and its mute.

#include <cstdint>
#include <functional>

namespace efir {

// One reading of the volume and mute controls; -1 where no value was read.
struct VolumeReading {
    int32_t left = 0;
    int32_t right = 0;
    int32_t mute = 0;
    bool volumeDisabled = false;
    bool muteDisabled = false;
};

// Every member may do nothing where no sound server is reachable: reads and sets answer
// false and leave the reading as it was, and no change is ever reported.
class Mixer {
  public:
    virtual ~Mixer() = default;
    // Destination 0, connection -1 is the output itself. false (nothing changed) without a server.
    virtual bool readVolume(int destination, int connection, VolumeReading& reading) = 0;
    // mute -1 leaves mute unchanged; right -1 means the same as left.
    virtual bool setVolume(int destination, int connection, int32_t left, int32_t right,
                           int32_t mute) = 0;
    // The output's mute, apart from its volume. false (nothing changed) without a server.
    virtual bool readMute(bool& muted) = 0;
    virtual bool setMute(bool muted) = 0;
    // Called on the GUI thread after any change on the server, of the volume or the mute.
    virtual void setOnControlChange(std::function<void()> handler) = 0;
};

}  // namespace efir
