#include "platform/sim/SimSoundCapture.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace efir::sim {

SimSoundCapture::SimSoundCapture(const SimCardAudio& audio, const SimCardClock& clock, int clockPpm)
    : audio_(audio), clock_(clock), step_(1e6 / (1e6 + clockPpm)) {}

SimSoundCapture::~SimSoundCapture() {
    stopListening();
}

void SimSoundCapture::listen(std::function<void(const SoundBlock&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void SimSoundCapture::stopListening() {
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        listener_ = nullptr;
        thread = std::move(thread_);
    }
    // The thread stops and is joined as it goes, outside the lock it takes.
}

void SimSoundCapture::run(std::stop_token stop) {
    using Clock = SimCardClock::Clock;
    std::vector<int16_t> samples(static_cast<std::size_t>(kBlockFrames) * SimCardAudio::kChannels);
    std::unique_lock lock(mutex_);
    // The device's first sample is the card's next one; later ones follow at the device's pace.
    double start = std::ceil(clock_.samplePosition(Clock::now()));
    int64_t taken = 0;  // device samples since start
    while (!stop.stop_requested()) {
        const double first = start + step_ * static_cast<double>(taken);
        // A block is handed on once its last sample is taken.
        const Clock::time_point whole =
            clock_.instantOf(start + step_ * static_cast<double>(taken + kBlockFrames));
        wake_.wait_until(lock, stop, whole, [] { return false; });
        if (stop.stop_requested()) return;
        // After a long stall (a suspended machine) the device overran: it goes on from now.
        if (Clock::now() - whole > std::chrono::seconds(1)) {
            start = std::ceil(clock_.samplePosition(Clock::now()));
            taken = 0;
            continue;
        }
        audio_.render(first, step_, samples.data(), kBlockFrames);
        taken += kBlockFrames;
        if (listener_)
            listener_({samples.data(), kBlockFrames, rate(), channels(),
                       SimCardClock::captureTime(clock_.instantOf(first))});
    }
}

}  // namespace efir::sim
