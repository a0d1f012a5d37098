/*
 * Synthesises what the card's radio would sound like and plays it through PulseAudio. now()
 * decides between silence, a station's melody and hiss from the routing and the tuned frequency;
 * render() asks it once per block and fills in stereo samples. With audio output on, a thread runs
 * its own PulseAudio main loop, whose write callback calls render(), and tries again after a lost
 * connection. Callers may render too, so the synthesis state sits behind renderMutex and both
 * sides advance the same melody.
 */
#include "platform/sim/SimRadioAudio.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace efir::sim {

namespace {

constexpr int kSampleRate = 44100;                     // frames per second
constexpr int32_t kStationReach = 10;                  // 10 kHz units either side of a station
constexpr int kNoteFrames = kSampleRate * 3 / 10;      // 300 ms
constexpr int kAttackFrames = kSampleRate / 50;        // 20 ms
constexpr int kReleaseFrames = kSampleRate * 3 / 100;  // 30 ms
constexpr double kDecaySeconds = 0.4;
constexpr double kStationLevel = 0.2 * 32767;
constexpr double kHissLevel = 0.15 * 32767;
constexpr auto kReconnectDelay = std::chrono::seconds(3);
constexpr auto kStreamLatency = pa_usec_t{100'000};  // µs: keeps station changes prompt

// Melodies in semitones above a station's root; each station takes one and a root of its own.
constexpr std::array<std::array<int, 8>, 4> kMelodies{{
    {0, 4, 7, 12, 7, 4, 0, 7},
    {0, 2, 4, 7, 9, 7, 4, 2},
    {12, 9, 7, 4, 7, 9, 12, 0},
    {0, 7, 4, 9, 7, 12, 9, 4},
}};

// Steps of five semitones, folded into one octave, give twelve different roots before they repeat:
// station 0 has 220 Hz, station 1 about 293.7 Hz, station 12 has 220 Hz again.
double rootOf(std::size_t station) {  // Hz
    return 220.0 * std::exp2(static_cast<double>(station * 5 % 12) / 12.0);
}

// Zero at the first frame and almost zero at the last, so notes join without a click. Frame 441 is
// halfway up the attack of 882 frames, and the last 1323 frames fade out on top of the exponential
// decay.
double envelope(int frame) {
    const double attack = std::min(1.0, static_cast<double>(frame) / kAttackFrames);
    const double release = std::min(1.0, static_cast<double>(kNoteFrames - frame) / kReleaseFrames);
    return attack * release * std::exp(-frame / (kDecaySeconds * kSampleRate));
}

}  // namespace

struct SimRadioAudio::Impl {
    Impl(const SimConfig& config, std::function<int32_t()> tunedFrequency,
         std::function<bool()> routed)
        : stations(config.fmStations),
          tunedFrequency(std::move(tunedFrequency)),
          routed(std::move(routed)) {}

    struct Now {
        Content content;
        std::size_t station;  // meaningful for Station only
    };
    Now now() const;
    void render(int16_t* samples, int frames);
    double stationSample(std::size_t station);
    double hissSample();

    // The audio thread: play while a sound server is there, otherwise wait and retry.
    void play(std::stop_token stop);
    void playUntilDisconnected(std::stop_token stop);
    pa_stream* openStream(pa_context* context);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);

    const std::vector<FmStation> stations;
    // Both are called on the audio thread and on the threads of render() and contentNow() callers,
    // so they must suit calls from each of them.
    const std::function<int32_t()> tunedFrequency;
    const std::function<bool()> routed;

    // Guards the synthesis state below: tests render while the thread may too.
    std::mutex renderMutex;
    std::optional<std::size_t> playing;  // the station whose programme runs
    // Frames played since the station came on; it sets both the note and the place within it.
    uint64_t programmeFrame = 0;
    uint32_t noise = 0x9E3779B9;
    double hissFiltered = 0;

    std::vector<int16_t> streamBuffer;  // audio thread only
    std::jthread thread;                // last: stopped before the rest goes
};

SimRadioAudio::Impl::Now SimRadioAudio::Impl::now() const {
    // Unrouted sound is silent whatever is tuned, and 0 means no frequency. Otherwise the first
    // station in list order within 100 kHz wins, the limit included, even if a later one is
    // nearer.
    if (!routed()) return {Content::Silence, 0};
    const int32_t tuned = tunedFrequency();
    if (tuned == 0) return {Content::Silence, 0};
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (std::abs(tuned - stations[i].frequency) <= kStationReach) return {Content::Station, i};
    return {Content::Hiss, 0};
}

double SimRadioAudio::Impl::stationSample(std::size_t station) {
    const auto& melody = kMelodies[station % kMelodies.size()];
    // Eight notes of 300 ms make a melody that repeats every 2.4 s.
    const auto note = static_cast<std::size_t>(programmeFrame / kNoteFrames) % melody.size();
    const int frame = static_cast<int>(programmeFrame % kNoteFrames);
    ++programmeFrame;
    const double pitch = rootOf(station) * std::exp2(melody[note] / 12.0);
    // The phase starts from 0 with each note; the jump is not heard because the envelope is 0
    // there.
    const double phase = 2 * std::numbers::pi * pitch * frame / kSampleRate;
    // A soft organ-like tone: the fundamental with two quieter harmonics.
    const double tone =
        (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase)) / 1.42;
    // Dividing by 1.42, the sum of 1, 0.3 and 0.12, keeps the tone within 1 either way, so the
    // result stays within kStationLevel.
    return kStationLevel * envelope(frame) * tone;
}

double SimRadioAudio::Impl::hissSample() {
    // A xorshift generator: its state must never be 0, since 0 would only produce 0 again. From a
    // nonzero seed it does not get there.
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    // Maps the 32-bit state to the range from -1 to just below 1; the filter averages such values,
    // so it cannot leave that range.
    const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
    // A one-pole low-pass takes the harsh top off the white noise.
    hissFiltered += 0.4 * (white - hissFiltered);
    return kHissLevel * hissFiltered;
}

void SimRadioAudio::Impl::render(int16_t* samples, int frames) {
    std::lock_guard lock(renderMutex);
    // Asked once per call, so a change of station or routing is heard from the next block on.
    const Now current = now();
    const std::optional<std::size_t> station =
        current.content == Content::Station ? std::optional(current.station) : std::nullopt;
    // Silence and hiss count as no station, so coming back to a station starts its melody from the
    // first note.
    if (station != playing) {
        playing = station;
        programmeFrame = 0;
    }
    for (int i = 0; i < frames; ++i) {
        double value = 0;
        if (current.content == Content::Station)
            value = stationSample(current.station);
        else if (current.content == Content::Hiss)
            value = hissSample();
        // Both levels lie well below full scale, so the rounded value fits 16 bits without
        // clamping.
        const auto sample = static_cast<int16_t>(std::lround(value));
        samples[2 * i] = sample;
        samples[2 * i + 1] = sample;
    }
}

void SimRadioAudio::Impl::play(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        playUntilDisconnected(stop);
        std::unique_lock lock(mutex);
        // Nothing notifies this: the predicate stays false so that the full delay passes, and a
        // stop request ends the wait at once.
        wake.wait_for(lock, stop, kReconnectDelay, [] { return false; });
    }
}

// Makes one attempt with a main loop, context and stream of its own and frees them before
// returning, so a retry starts afresh. It returns on a stop request, a failed connection or a lost
// one.
void SimRadioAudio::Impl::playUntilDisconnected(std::stop_token stop) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) return;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "efir simulated card");
    pa_stream* stream = nullptr;
    {
        // The iteration below blocks until something happens, so a stop request has to wake it
        // from the other thread. The enclosing scope ends before the loop is freed, because the
        // callback's destructor waits for a call in progress and none can then touch a freed loop.
        std::stop_callback interrupt(stop, [loop] { pa_mainloop_wakeup(loop); });
        if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            while (!stop.stop_requested() && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (!PA_CONTEXT_IS_GOOD(state)) break;
                // Connecting is asynchronous, so the stream has to wait for the ready state; the
                // null check keeps later iterations from opening a second one.
                if (state == PA_CONTEXT_READY && stream == nullptr) {
                    stream = openStream(context);
                    if (stream == nullptr) break;
                }
                if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) break;
            }
        }
    }
    // Torn down in reverse order of creation, as the stream uses the context and the context uses
    // the loop.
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

pa_stream* SimRadioAudio::Impl::openStream(pa_context* context) {
    const pa_sample_spec format{PA_SAMPLE_S16NE, kSampleRate, 2};
    pa_stream* stream = pa_stream_new(context, "FM radio", &format, nullptr);
    if (stream == nullptr) return nullptr;
    pa_stream_set_write_callback(stream, &Impl::onWrite, this);
    pa_buffer_attr attributes{};
    // The value -1 leaves a setting to the server. Only the target length is set: 100 ms is 4410
    // frames of 4 bytes, or 17,640 bytes.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kStreamLatency, &format));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    // Success means no more than that the request went out; a later refusal shows in the stream
    // state, which the loop checks.
    if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    return stream;
}

// Runs on the audio thread from within the main loop's iteration. The server asks in bytes, and a
// stereo frame takes 4, so a request for 17,640 becomes 4410 frames.
void SimRadioAudio::Impl::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    const int frames = static_cast<int>(bytes / (2 * sizeof(int16_t)));
    impl.streamBuffer.resize(static_cast<std::size_t>(frames) * 2);
    impl.render(impl.streamBuffer.data(), frames);
    // With no free callback given, PulseAudio copies the data, so streamBuffer can be reused for
    // the next request.
    pa_stream_write(stream, impl.streamBuffer.data(), impl.streamBuffer.size() * sizeof(int16_t),
                    nullptr, 0, PA_SEEK_RELATIVE);
}

SimRadioAudio::SimRadioAudio(const SimConfig& config, std::function<int32_t()> tunedFrequency,
                             std::function<bool()> routed)
    : impl_(std::make_unique<Impl>(config, std::move(tunedFrequency), std::move(routed))) {
    // Started once Impl is complete, as play() uses its members straight away. Without audio
    // output no thread runs, yet render() and contentNow() work the same.
    if (config.audioOutput)
        impl_->thread =
            std::jthread([impl = impl_.get()](std::stop_token stop) { impl->play(stop); });
}

// Defined where Impl is complete, as unique_ptr needs to delete it; destroying Impl stops the
// thread and waits for it.
SimRadioAudio::~SimRadioAudio() = default;

SimRadioAudio::Content SimRadioAudio::contentNow() const {
    // Needs no lock, as now() reads none of the state that render() changes.
    return impl_->now().content;
}

void SimRadioAudio::render(int16_t* samples, int frames) {
    impl_->render(samples, frames);
}

}  // namespace efir::sim
