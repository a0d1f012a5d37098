#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "platform/TvTuner.h"
#include "platform/sim/SimCard.h"
#include "platform/sim/SimCardAudio.h"
#include "platform/sim/SimCardClock.h"
#include "platform/sim/SimCrossbar.h"
#include "platform/sim/SimSoundCapture.h"
#include "platform/sim/SimSoundPlayback.h"

namespace efir::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr double kNsPerSample = 1e9 / kRate;

int64_t nowNs() {
    return SimCardClock::captureTime(Clock::now());
}

// A block as the listener saw it, kept.
struct Block {
    std::vector<int16_t> samples;
    int frames, rate, channels;
    int64_t captureTime;
    int64_t arrived;  // ns on the same clock
};

// Listens to a capture while it lives and keeps every block.
class Collector {
  public:
    explicit Collector(SoundCapture& capture) : capture_(capture) {
        capture.listen([this](const SoundBlock& b) {
            const int64_t arrived = nowNs();
            std::lock_guard lock(mutex_);
            blocks_.push_back({std::vector<int16_t>(b.samples, b.samples + b.frames * b.channels),
                               b.frames, b.rate, b.channels, b.captureTime, arrived});
            changed_.notify_all();
        });
    }
    ~Collector() { capture_.stopListening(); }

    // Waits for n blocks after those already kept and returns them.
    std::vector<Block> next(std::size_t n) {
        std::unique_lock lock(mutex_);
        const std::size_t from = blocks_.size();
        EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return blocks_.size() >= from + n; }));
        return {blocks_.begin() + static_cast<std::ptrdiff_t>(from), blocks_.end()};
    }
    // Waits until a block starts at or after t (ns) and returns every block kept.
    std::vector<Block> until(int64_t t) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(
            lock, 10s, [&] { return !blocks_.empty() && blocks_.back().captureTime >= t; }));
        return blocks_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return blocks_.size();
    }

  private:
    SoundCapture& capture_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Block> blocks_;
};

// The left channel of blocks, one after another.
std::vector<double> left(const std::vector<Block>& blocks) {
    std::vector<double> mono;
    for (const Block& b : blocks)
        for (int i = 0; i < b.frames; ++i) mono.push_back(b.samples[2 * i]);
    return mono;
}

// The strongest frequency between 100 Hz and 2 kHz, to 10 Hz (Goertzel).
double dominantHz(const std::vector<double>& x) {
    double best = 0, bestPower = -1;
    for (double hz = 100; hz <= 2000; hz += 10) {
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        if (const double p = s1 * s1 + s2 * s2 - coefficient * s1 * s2; p > bestPower)
            best = hz, bestPower = p;
    }
    return best;
}

// The card's sound with its tuning in the test's hands, and its capture.
struct CaptureFixture {
    explicit CaptureFixture(int ppm = 0)
        : audio(config, {[this] { return chip.load(); }, [this] { return routed.load(); },
                         [this]() -> std::optional<std::size_t> {
                             const int station = tvStation.load();
                             if (station < 0) return std::nullopt;
                             return station;
                         }}),
          capture(audio, clock, ppm) {}

    // What the card carries at the sample positions of a block, as any renderer has it. The
    // capture time is to the ns: on the card's own clock the sample is the nearest.
    std::vector<int16_t> rendered(const Block& b, double step) const {
        std::vector<int16_t> samples(b.samples.size());
        double first =
            static_cast<double>(b.captureTime - SimCardClock::captureTime(clock.epoch())) /
            kNsPerSample;
        if (step == 1) first = std::round(first);
        audio.render(first, step, samples.data(), b.frames);
        return samples;
    }

    SimConfig config;
    SimCardClock clock;
    std::atomic<int32_t> chip{0};
    std::atomic<bool> routed{true};
    std::atomic<int> tvStation{0};
    SimCardAudio audio;
    SimSoundCapture capture;
};

TEST(SimSoundCapture, BlocksAreContiguousTenMillisecondsOfTheCardsSound) {
    for (int ppm : {0, 1000, -2000, 50000}) {
        SCOPED_TRACE(ppm);
        CaptureFixture fx(ppm);
        EXPECT_EQ(fx.capture.rate(), kRate);
        EXPECT_EQ(fx.capture.channels(), 2);
        const double step = 1e6 / (1e6 + ppm);  // card samples a device sample
        const double blockNs = 441 * kNsPerSample * step;
        const int64_t listened = nowNs();
        std::vector<Block> blocks;
        {
            Collector collector(fx.capture);
            blocks = collector.next(30);
        }
        ASSERT_GE(blocks.size(), 30u);

        // The first sample is the card's next one after listen().
        EXPECT_GE(blocks.front().captureTime, listened);
        EXPECT_LT(blocks.front().captureTime, listened + 20'000'000);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            EXPECT_EQ(b.frames, 441);
            EXPECT_EQ(b.rate, kRate);
            EXPECT_EQ(b.channels, 2);
            if (i > 0) {
                EXPECT_NEAR(static_cast<double>(b.captureTime - blocks[i - 1].captureTime), blockNs,
                            1.0)
                    << i;
            }
            // Handed on once its last sample is taken, never before.
            EXPECT_GE(static_cast<double>(b.arrived), static_cast<double>(b.captureTime) + blockNs)
                << i;
            // What the card carries at each sample's true instant.
            const std::vector<int16_t> expected = fx.rendered(b, step);
            for (std::size_t k = 0; k < expected.size(); ++k)
                ASSERT_LE(std::abs(b.samples[k] - expected[k]), 1) << "block " << i << " " << k;
        }
    }
}

TEST(SimSoundCapture, ContentFollowsWhatIsTuned) {
    CaptureFixture fx;
    Collector collector(fx.capture);
    struct Case {
        const char* what;
        bool routed;
        int32_t chip;
        int tvStation;
        double toneHz;  // 0: no tone
    } cases[] = {
        {"TV station 0", true, 0, 0, 300},    {"TV station 7", true, 0, 7, 650},
        {"radio station", true, 10660, 7, 0}, {"between stations", true, 9500, 7, 0},
        {"not routed", false, 10660, 7, 0},   {"TV station 2", true, 0, 2, 400},
    };
    for (const Case& c : cases) {
        fx.routed = c.routed;
        fx.chip = c.chip;
        fx.tvStation = c.tvStation;
        std::vector<Block> blocks = collector.next(12);
        blocks.erase(blocks.begin(), blocks.begin() + 2);  // those taken around the change
        for (const Block& b : blocks) ASSERT_EQ(b.samples, fx.rendered(b, 1)) << c.what;
        const std::vector<double> sound = left(blocks);
        const double loudest = *std::max_element(sound.begin(), sound.end());
        EXPECT_EQ(loudest > 0, c.routed) << c.what;
        if (c.toneHz > 0) {
            EXPECT_EQ(dominantHz(sound), c.toneHz) << c.what;
        }
    }
}

TEST(SimSoundCapture, StopListeningReturnsOnceNoCallRuns) {
    std::atomic<int> calls{0};
    std::atomic<bool> inCall{false};
    CaptureFixture fx;
    fx.capture.listen([&](const SoundBlock&) {
        inCall = true;
        ++calls;
        std::this_thread::sleep_for(30ms);  // a slow listener, caught in the middle
        inCall = false;
    });
    const auto deadline = Clock::now() + 10s;
    while (!inCall && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inCall);
    fx.capture.stopListening();
    EXPECT_FALSE(inCall);
    const int made = calls;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, made);

    // Listening again starts the calls again; a second listen takes the place of the first.
    Collector first(fx.capture);
    first.next(2);
    Collector second(fx.capture);
    const std::size_t firstHad = first.count();
    second.next(3);
    EXPECT_EQ(first.count(), firstHad);
    EXPECT_EQ(calls, made);
}

SimConfig cardConfig(bool sync, int ppm) {
    SimConfig config;
    config.frameThread = false;
    config.audioOutput = false;
    config.syncTestCard = sync;
    config.soundClockPpm = ppm;
    return config;
}

// The card routes tuner audio as the program does when it starts TV.
void routeTunerAudio(SimCard& card) {
    auto filter =
        card.bindCaptureFilter(card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
    card.findCrossbar(*filter)->route(1, 3);
}

TEST(SimCardSound, TheCardCapturesTheTvSoundOfItsChannel) {
    SimCard card(cardConfig(false, 0));
    SoundCapture* capture = card.soundCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->rate(), kRate);
    EXPECT_EQ(capture->channels(), 2);
    routeTunerAudio(card);
    auto tuner =
        card.devices().bindTuner(card.devices().list(DeviceCategory::TvTuner).devices[0].moniker);
    Collector collector(*capture);
    // Channel 1 carries the first station, 21 the sixth, 13 nothing: hiss.
    for (auto [channel, hz] : {std::pair{1, 300.0}, std::pair{21, 550.0}, std::pair{13, 0.0}}) {
        tuner->putChannel(channel, 0, 0);
        std::vector<Block> blocks = collector.next(12);
        blocks.erase(blocks.begin(), blocks.begin() + 2);
        const std::vector<double> sound = left(blocks);
        if (hz > 0) {
            EXPECT_EQ(dominantHz(sound), hz) << channel;
        } else {
            // Noise: no steady pitch, so sign changes far more often than any station tone's.
            int crossings = 0;
            for (std::size_t i = 1; i < sound.size(); ++i)
                crossings += (sound[i] < 0) != (sound[i - 1] < 0);
            EXPECT_GT(crossings, 2 * 2000 * static_cast<int>(sound.size()) / kRate) << channel;
        }
    }
}

TEST(SimCardSound, SyncBeepStartsAtTheWholeSecondsTrueInstant) {
    for (int ppm : {0, 50000}) {
        SCOPED_TRACE(ppm);
        SimCard card(cardConfig(true, ppm));
        routeTunerAudio(card);
        const double deviceNs = kNsPerSample * 1e6 / (1e6 + ppm);
        // The next whole second of the card's clock at least 100 ms away.
        const int64_t epoch = SimCardClock::captureTime(card.clock().epoch());
        const int64_t listened = nowNs();
        int64_t second = epoch + ((listened - epoch) / 1'000'000'000 + 1) * 1'000'000'000;
        if (second - listened < 100'000'000) second += 1'000'000'000;
        std::vector<Block> blocks;
        {
            Collector collector(*card.soundCapture());
            blocks = collector.until(second + 100'000'000);
        }

        // The true instant of every sample from 100 ms before the second on, and whether the
        // beep was heard in it.
        std::optional<double> onset, end;
        double loudest = 0, loudestInFirstMs = 0;
        for (const Block& b : blocks)
            for (int i = 0; i < b.frames; ++i) {
                const double at = static_cast<double>(b.captureTime) + i * deviceNs;
                const double value = std::abs(b.samples[2 * i]);
                if (at < static_cast<double>(second) - 100e6 || value == 0) continue;
                if (!onset) onset = at;
                end = at;
                loudest = std::max(loudest, value);
                if (at <= static_cast<double>(second) + 1e6)
                    loudestInFirstMs = std::max(loudestInFirstMs, value);
            }
        ASSERT_TRUE(onset.has_value());
        // Heard from the first sample after the second (the sample on it is the beep's zero);
        // between the card's samples the fade-in may keep one or two below the last bit.
        EXPECT_GT(*onset, static_cast<double>(second));
        EXPECT_LE(*onset, static_cast<double>(second) + (ppm == 0 ? 1 : 3) * deviceNs + 1);
        EXPECT_GT(loudestInFirstMs, 0.9 * loudest);
        // 40 ms long, its fade-out within the last millisecond.
        EXPECT_LT(*end, static_cast<double>(second) + 40e6);
        EXPECT_GT(*end, static_cast<double>(second) + 39e6);
    }
}

TEST(SimSoundPlayback, PlaysOrStaysSilentWithoutFailingWhateverTheSoundServer) {
    CaptureFixture fx;
    auto playback = std::make_unique<SimSoundPlayback>(fx.audio, fx.clock);
    std::this_thread::sleep_for(50ms);
    playback.reset();  // stops the audio thread, with or without a server
    // The capture goes on without it.
    Collector collector(fx.capture);
    EXPECT_EQ(collector.next(2).size(), 2u);
}

}  // namespace
}  // namespace efir::sim
