#pragma once
// The card's live picture: frames of the tuned station's test card (snow where nothing is on
// the air; with the sync test card, the flash on each whole second) at the streaming filter's
// frame size, handed to the renderer its preview is connected to. Frames are taken on the card
// clock's grid of 40 ms and carry that instant as their capture time. With a thread of its
// own it sends 25 frames a second while a filter streams, each at its instant; produceFrame()
// sends the one of the last instant at once.
//
// Threads: start, stop and produceFrame may be called from any thread. Once stop() (or the
// destructor) returns, no frame is being or will be handed to that filter's renderer. That
// is why frames are presented under the lock: a renderer's present() must not wait for the
// GUI thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/sim/SimCaptureFilter.h"
#include "platform/sim/SimCardClock.h"
#include "platform/sim/SimConfig.h"
#include "platform/sim/SimTestCard.h"
#include "platform/sim/SimTvTuner.h"

namespace efir::sim {

class SimFrameSource {
  public:
    // config, clock and tuner must outlive the source.
    SimFrameSource(const SimConfig& config, const SimCardClock& clock, const SimTvTuner& tuner,
                   bool ownThread);

    void start(std::shared_ptr<SimCaptureFilter> filter);
    // Ends the stream when filter is the one streaming; another filter's stream goes on.
    void stop(const SimCaptureFilter* filter);
    // The next frame, now; nothing unless a filter streams into a renderer.
    void produceFrame();

  private:
    void run(std::stop_token stop);
    void produceLocked(SimCardClock::Clock::time_point instant);

    const SimConfig& config_;
    const SimCardClock& clock_;
    const SimTvTuner& tuner_;
    std::mutex mutex_;  // guards everything below but the thread
    std::condition_variable_any wake_;
    std::shared_ptr<SimCaptureFilter> streaming_;
    SimTestCard card_;
    uint64_t frameNumber_ = 0;
    // Buffers of frames the window let go of, from any thread.
    struct GivenBack {
        std::mutex mutex;
        std::vector<std::vector<uint8_t>> buffers;
    };
    std::shared_ptr<GivenBack> givenBack_ = std::make_shared<GivenBack>();
    std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace efir::sim
