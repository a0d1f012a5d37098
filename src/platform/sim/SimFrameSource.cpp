#include "platform/sim/SimFrameSource.h"

#include <chrono>
#include <utility>

#include "platform/sim/SimInterlace.h"

namespace efir::sim {

namespace {

// Enough for the frame shown, the one waiting to be and the one being drawn.
constexpr size_t kKeptBuffers = 3;

}  // namespace

SimFrameSource::SimFrameSource(const SimConfig& config, const SimCardClock& clock,
                               const SimTvTuner& tuner, bool ownThread)
    : config_(config), clock_(clock), tuner_(tuner) {
    if (ownThread) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void SimFrameSource::start(std::shared_ptr<SimCaptureFilter> filter) {
    std::lock_guard lock(mutex_);
    streaming_ = std::move(filter);
    wake_.notify_all();
}

void SimFrameSource::stop(const SimCaptureFilter* filter) {
    std::lock_guard lock(mutex_);
    if (streaming_.get() != filter) return;
    streaming_.reset();
    wake_.notify_all();
}

void SimFrameSource::produceFrame() {
    std::lock_guard lock(mutex_);
    produceLocked(clock_.lastFrame(SimCardClock::Clock::now()));
}

void SimFrameSource::produceLocked(SimCardClock::Clock::time_point instant) {
    if (!streaming_) return;
    VideoSink* renderer = streaming_->previewRenderer();
    if (!renderer) return;
    const FrameSize size = streaming_->frameSize();
    const int32_t channel = tuner_.channel();
    const auto station = tuner_.stationOn(channel);
    std::vector<uint8_t> storage;
    {
        std::lock_guard given(givenBack_->mutex);
        if (!givenBack_->buffers.empty()) {
            storage = std::move(givenBack_->buffers.back());
            givenBack_->buffers.pop_back();
        }
    }
    const bool flash = config_.syncTestCard && clock_.onWholeSecond(instant);
    VideoFrame frame = flash     ? card_.flash(size.width, size.height, std::move(storage))
                       : station ? card_.station(size.width, size.height, channel,
                                                 config_.tvStations[*station].name, *station,
                                                 frameNumber_, std::move(storage))
                                 : card_.snow(size.width, size.height, std::move(storage));
    if (config_.interlaced && station) {
        // The flash fills both fields; the frame before it weaves in the test card, since the
        // flash starts on the whole second.
        if (flash)
            frame.interlaced = true;
        else
            weaveBottomField(frame, card_.station(size.width, size.height, channel,
                                                  config_.tvStations[*station].name, *station,
                                                  frameNumber_ + 1));
    }
    ++frameNumber_;
    frame.captureTime = SimCardClock::captureTime(instant);
    // Lent as a card's buffer is: the bytes come back for a later frame when the window lets go.
    const uint8_t* bytes = frame.data.data();
    const size_t count = frame.data.size();
    frame.loan = std::make_shared<FrameLoan>(
        bytes, count, [given = givenBack_, buffer = std::move(frame.data)]() mutable {
            std::lock_guard lock(given->mutex);
            if (given->buffers.size() < kKeptBuffers) given->buffers.push_back(std::move(buffer));
        });
    // Handed over under the lock, so stop() cannot return while a frame is on its way.
    renderer->present(std::make_shared<const VideoFrame>(std::move(frame)));
}

void SimFrameSource::run(std::stop_token stop) {
    using Clock = SimCardClock::Clock;
    constexpr SimCardClock::FrameTicks kPeriod{1};
    std::unique_lock lock(mutex_);
    auto deadline = clock_.nextFrame(Clock::now());
    while (!stop.stop_requested()) {
        if (!streaming_) {
            if (!wake_.wait(lock, stop, [&] { return streaming_ != nullptr; })) return;
            deadline = clock_.nextFrame(Clock::now());
        }
        // Deadlines are the card clock's frame instants, a whole period apart, so the rate does
        // not drift with the drawing time.
        const SimCaptureFilter* filter = streaming_.get();
        if (wake_.wait_until(lock, stop, deadline, [&] { return streaming_.get() != filter; }))
            continue;
        if (stop.stop_requested()) return;
        produceLocked(deadline);
        deadline += kPeriod;
        // After a long stall (a suspended machine) go on from now rather than catch up.
        if (Clock::now() - deadline > std::chrono::seconds(1))
            deadline = clock_.nextFrame(Clock::now());
    }
}

}  // namespace efir::sim
