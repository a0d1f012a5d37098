#pragma once
// The master volume of the sound server's default output (its default sink), through libpulse.
// PipeWire serves the same API.
//
// Levels: 0..65535 stand linearly for PA_VOLUME_MUTED..PA_VOLUME_NORM; a volume above NORM
// (software amplification) reads as 65535. left is channel 0 of the sink, right channel 1
// (-1 on a one-channel sink).
//
// Threads: the libpulse main loop runs on its own thread. readVolume, setVolume,
// setOnControlChange, construction and destruction belong to the GUI thread. Change
// notifications are handed over through postToGuiThread, which must queue the callable and
// return at once (it is called from the loop thread); the handler then runs on the GUI thread.

#include <functional>
#include <memory>

#include "platform/GuiThread.h"
#include "platform/Mixer.h"

namespace efir {

class PulseConnection;

class PulseMixer : public Mixer {
  public:
    // Connects to the server named by PULSE_SERVER or the client configuration, never spawning
    // one; waits up to a second for the connection. Without a server it keeps retrying.
    explicit PulseMixer(PostToGuiThread postToGuiThread);
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    bool readVolume(int destination, int connection, VolumeReading& reading) override;
    // Channels beyond the first two take the average of left and right; mute > 0 mutes,
    // 0 unmutes, -1 leaves it.
    bool setVolume(int destination, int connection, int32_t left, int32_t right,
                   int32_t mute) override;
    bool readMute(bool& muted) override;
    bool setMute(bool muted) override;
    void setOnControlChange(std::function<void()> handler) override;

  private:
    std::unique_ptr<PulseConnection> connection_;
};

}  // namespace efir
