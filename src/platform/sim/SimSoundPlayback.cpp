#include "platform/sim/SimSoundPlayback.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace efir::sim {

namespace {

constexpr auto kReconnectDelay = std::chrono::seconds(3);
constexpr auto kStreamLatency = pa_usec_t{100'000};  // µs: keeps station changes prompt
// How far the stream may wander from the card's clock (an underrun, a stalled server) before
// it jumps back: 30 ms, less than a viewer notices between sound and picture.
constexpr double kDriftFrames = SimCardClock::kSampleRate * 3 / 100.0;

}  // namespace

struct SimSoundPlayback::Impl {
    Impl(const SimCardAudio& audio, const SimCardClock& clock) : audio(audio), clock(clock) {}

    // Play while a sound server is there, otherwise wait and retry.
    void play(std::stop_token stop);
    void playUntilDisconnected(std::stop_token stop);
    pa_stream* openStream(pa_context* context);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);

    const SimCardAudio& audio;
    const SimCardClock& clock;
    // The audio thread's own: the card's sample position of the next frame written, once the
    // stream has taken one.
    std::optional<double> position;
    std::vector<int16_t> buffer;
    std::jthread thread;  // last: stopped before the rest goes
};

void SimSoundPlayback::Impl::play(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        playUntilDisconnected(stop);
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, kReconnectDelay, [] { return false; });
    }
}

void SimSoundPlayback::Impl::playUntilDisconnected(std::stop_token stop) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) return;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "efir simulated card");
    pa_stream* stream = nullptr;
    {
        std::stop_callback interrupt(stop, [loop] { pa_mainloop_wakeup(loop); });
        if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            while (!stop.stop_requested() && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (!PA_CONTEXT_IS_GOOD(state)) break;
                if (state == PA_CONTEXT_READY && stream == nullptr) {
                    stream = openStream(context);
                    if (stream == nullptr) break;
                }
                if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) break;
            }
        }
    }
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
}

pa_stream* SimSoundPlayback::Impl::openStream(pa_context* context) {
    const pa_sample_spec format{PA_SAMPLE_S16NE, SimCardClock::kSampleRate,
                                SimCardAudio::kChannels};
    pa_stream* stream = pa_stream_new(context, "Card sound", &format, nullptr);
    if (stream == nullptr) return nullptr;
    position.reset();
    pa_stream_set_write_callback(stream, &Impl::onWrite, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kStreamLatency, &format));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    // The timing updates tell, at each write, how long until what is written now is heard.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    return stream;
}

void SimSoundPlayback::Impl::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    const int frames = static_cast<int>(bytes / (SimCardAudio::kChannels * sizeof(int16_t)));
    // Where the card's clock will be when the first of these frames is heard; before the
    // server has said how long that takes, at once.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative) latency = 0;
    const double heard =
        impl.clock.samplePosition(SimCardClock::Clock::now() + std::chrono::microseconds(latency));
    if (!impl.position || std::abs(*impl.position - heard) > kDriftFrames)
        impl.position = std::round(heard);
    impl.buffer.resize(static_cast<std::size_t>(frames) * SimCardAudio::kChannels);
    impl.audio.render(*impl.position, 1, impl.buffer.data(), frames);
    *impl.position += frames;
    pa_stream_write(stream, impl.buffer.data(), impl.buffer.size() * sizeof(int16_t), nullptr, 0,
                    PA_SEEK_RELATIVE);
}

SimSoundPlayback::SimSoundPlayback(const SimCardAudio& audio, const SimCardClock& clock)
    : impl_(std::make_unique<Impl>(audio, clock)) {
    impl_->thread = std::jthread([impl = impl_.get()](std::stop_token stop) { impl->play(stop); });
}

SimSoundPlayback::~SimSoundPlayback() = default;

}  // namespace efir::sim
