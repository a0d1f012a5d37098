#pragma once
// The card's audio output played to the default sound output, in step with the card's clock:
// what is heard at an instant is what the card carries at that instant. With no sound server
// the card is silent; nothing fails, and it tries again every few seconds.

#include <memory>

#include "platform/sim/SimCardAudio.h"
#include "platform/sim/SimCardClock.h"

namespace efir::sim {

class SimSoundPlayback {
  public:
    // audio and clock must outlive the playback.
    SimSoundPlayback(const SimCardAudio& audio, const SimCardClock& clock);
    ~SimSoundPlayback();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace efir::sim
