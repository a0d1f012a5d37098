#pragma once
// The card's sound as a recording captures it: blocks of 10 ms of what the card's audio output
// carries, handed on from a thread of their own as each is taken, stamped with the instant of
// its first sample on the card's clock. The capture works whether a sound server is there or
// not.
//
// The sound device's clock may run fast (SimConfig::soundClockPpm): it then takes that many
// more samples each second than the rate it says, each at its true instant, as a sound chip
// with a fast crystal does; the blocks' capture times tell where they truly belong.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/SoundCapture.h"
#include "platform/sim/SimCardAudio.h"
#include "platform/sim/SimCardClock.h"

namespace efir::sim {

class SimSoundCapture : public SoundCapture {
  public:
    static constexpr int kBlockFrames = SimCardClock::kSampleRate / 100;

    // audio and clock must outlive the capture.
    SimSoundCapture(const SimCardAudio& audio, const SimCardClock& clock, int clockPpm);
    ~SimSoundCapture() override;

    // Neither may be called from the listener.
    void listen(std::function<void(const SoundBlock&)> listener) override;
    void stopListening() override;
    int rate() const override { return SimCardClock::kSampleRate; }
    int channels() const override { return SimCardAudio::kChannels; }

  private:
    void run(std::stop_token stop);

    const SimCardAudio& audio_;
    const SimCardClock& clock_;
    const double step_;  // the card's samples from one of the device's samples to the next
    // Guards the listener and the thread; held while the listener is called, so that once
    // stopListening() has it, no call runs.
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::function<void(const SoundBlock&)> listener_;
    std::jthread thread_;
};

}  // namespace efir::sim
