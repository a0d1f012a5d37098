#include "platform/sim/SimCardAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "platform/sim/SimCardClock.h"

namespace efir::sim {

namespace {

constexpr double kRate = SimCardClock::kSampleRate;
constexpr int32_t kStationReach = 10;  // 10 kHz units either side of a station

// A radio station's programme: notes of 300 ms in a melody of its own.
constexpr double kNoteFrames = kRate * 3 / 10;
constexpr double kAttackFrames = kRate / 50;        // 20 ms
constexpr double kReleaseFrames = kRate * 3 / 100;  // 30 ms
constexpr double kDecaySeconds = 0.4;
constexpr double kStationLevel = 0.2 * 32767;

// Melodies in semitones above a station's root; each station takes one and a root of its own.
constexpr std::array<std::array<int, 8>, 4> kMelodies{{
    {0, 4, 7, 12, 7, 4, 0, 7},
    {0, 2, 4, 7, 9, 7, 4, 2},
    {12, 9, 7, 4, 7, 9, 12, 0},
    {0, 7, 4, 9, 7, 12, 9, 4},
}};

constexpr double kHissLevel = 0.15 * 32767;

// A TV station's tone: a clean sine whose pitch tells the stations apart.
constexpr double kTvToneHz = 300;
constexpr double kTvToneStepHz = 50;  // per station, in the configuration's order
constexpr double kTvLevel = 0.25 * 32767;

// The sync test card's beep: its onset fades in over half a millisecond, so it stays sharp.
constexpr double kBeepHz = 1000;
constexpr double kBeepFrames = kRate * 40 / 1000;
constexpr double kBeepFadeFrames = kRate / 2000;
constexpr double kBeepLevel = 0.25 * 32767;

// A sine of a frequency at a sample position; the phase is taken modulo a whole cycle first,
// so it stays exact however long the card runs.
double sine(double hz, double position) {
    return std::sin(2 * std::numbers::pi * std::fmod(hz * position, kRate) / kRate);
}

double rootOf(std::size_t station) {  // Hz
    return 220.0 * std::exp2(static_cast<double>(station * 5 % 12) / 12.0);
}

double envelope(double frame) {
    const double attack = std::min(1.0, frame / kAttackFrames);
    const double release = std::min(1.0, (kNoteFrames - frame) / kReleaseFrames);
    return attack * release * std::exp(-frame / (kDecaySeconds * kRate));
}

double programmeSample(std::size_t station, double position) {
    const auto& melody = kMelodies[station % kMelodies.size()];
    const double noteStart = std::floor(position / kNoteFrames);
    const auto note = static_cast<std::size_t>(noteStart) % melody.size();
    const double frame = position - noteStart * kNoteFrames;
    const double pitch = rootOf(station) * std::exp2(melody[note] / 12.0);
    const double phase = 2 * std::numbers::pi * pitch * frame / kRate;
    // A soft organ-like tone: the fundamental with two quieter harmonics.
    const double tone =
        (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase)) / 1.42;
    return kStationLevel * envelope(frame) * tone;
}

// White noise in [-1, 1) of a sample number (splitmix64 of it).
double white(int64_t sample) {
    uint64_t z = static_cast<uint64_t>(sample) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// The first taps of a one-pole low-pass, which takes the harsh top off the white noise.
constexpr auto kHissTaps = [] {
    std::array<double, 8> taps{};
    double tap = 0.4;
    for (double& t : taps) {
        t = tap;
        tap *= 0.6;
    }
    return taps;
}();

double hissSample(double position) {
    const auto sample = static_cast<int64_t>(std::floor(position));
    double value = 0;
    for (std::size_t k = 0; k < kHissTaps.size(); ++k)
        value += kHissTaps[k] * white(sample - static_cast<int64_t>(k));
    return kHissLevel * value;
}

double tvToneSample(std::size_t station, double position) {
    return kTvLevel * sine(kTvToneHz + kTvToneStepHz * static_cast<double>(station), position);
}

double syncBeepSample(double position) {
    const double intoSecond = position - std::floor(position / kRate) * kRate;
    if (intoSecond >= kBeepFrames) return 0;
    const double fade =
        std::min({1.0, intoSecond / kBeepFadeFrames, (kBeepFrames - intoSecond) / kBeepFadeFrames});
    return kBeepLevel * fade * sine(kBeepHz, intoSecond);
}

}  // namespace

SimCardAudio::SimCardAudio(const SimConfig& config, Tuning tuning)
    : fmStations_(config.fmStations),
      syncTestCard_(config.syncTestCard),
      tuning_(std::move(tuning)) {}

SimCardAudio::Now SimCardAudio::now() const {
    if (!tuning_.routed()) return {Content::Silence, 0};
    if (const int32_t tuned = tuning_.chipFrequency(); tuned != 0) {
        for (std::size_t i = 0; i < fmStations_.size(); ++i)
            if (std::abs(tuned - fmStations_[i].frequency) <= kStationReach)
                return {Content::RadioStation, i};
        return {Content::Hiss, 0};
    }
    if (syncTestCard_) return {Content::SyncBeep, 0};
    if (const auto station = tuning_.tvStation()) return {Content::TvStation, *station};
    return {Content::Hiss, 0};
}

SimCardAudio::Content SimCardAudio::contentNow() const {
    return now().content;
}

void SimCardAudio::render(double first, double step, int16_t* samples, int frames) const {
    const Now current = now();
    for (int i = 0; i < frames; ++i) {
        const double position = first + step * i;
        double value = 0;
        switch (current.content) {
            case Content::Silence:
                break;
            case Content::Hiss:
                value = hissSample(position);
                break;
            case Content::RadioStation:
                value = programmeSample(current.station, position);
                break;
            case Content::TvStation:
                value = tvToneSample(current.station, position);
                break;
            case Content::SyncBeep:
                value = syncBeepSample(position);
                break;
        }
        const auto sample = static_cast<int16_t>(std::lround(value));
        std::fill_n(samples + static_cast<std::ptrdiff_t>(kChannels) * i, kChannels, sample);
    }
}

}  // namespace efir::sim
