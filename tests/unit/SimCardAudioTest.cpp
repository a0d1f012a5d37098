#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/sim/SimCardAudio.h"

namespace efir::sim {
namespace {

using Content = SimCardAudio::Content;
constexpr int kRate = 44100;

SimConfig syncConfig(bool sync) {
    SimConfig config;
    config.audioOutput = false;
    config.syncTestCard = sync;
    return config;
}

struct AudioFixture {
    explicit AudioFixture(bool sync = false)
        : audio(syncConfig(sync), {[this] { return chip.load(); }, [this] { return routed.load(); },
                                   [this]() -> std::optional<std::size_t> {
                                       const int station = tvStation.load();
                                       if (station < 0) return std::nullopt;
                                       return station;
                                   }}) {}

    // The left channel at the sample positions first, first + step, ...
    std::vector<double> left(double first, int frames, double step = 1) const {
        std::vector<int16_t> stereo(static_cast<std::size_t>(frames) * 2, 1234);
        audio.render(first, step, stereo.data(), frames);
        std::vector<double> mono;
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]);
            mono.push_back(stereo[2 * i]);
        }
        return mono;
    }

    std::atomic<int32_t> chip{0};
    std::atomic<bool> routed{true};
    std::atomic<int> tvStation{-1};  // none
    SimCardAudio audio;
};

double rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / x.size());
}

double peak(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p = std::max(p, std::abs(v));
    return p;
}

double autocorrelation(const std::vector<double>& x, std::size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) {
        xy += x[i] * x[i + lag];
        xx += x[i] * x[i];
        yy += x[i + lag] * x[i + lag];
    }
    return xy / std::sqrt(xx * yy);
}

// The first lag at which the signal repeats itself closely: its period in frames.
std::optional<std::size_t> period(const std::vector<double>& x) {
    for (std::size_t lag = 20; lag < 1000; ++lag)
        if (autocorrelation(x, lag) > 0.9) return lag;
    return std::nullopt;
}

// The power of one frequency in the signal (Goertzel).
double power(const std::vector<double>& x, double hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency between 100 Hz and 2 kHz, to 10 Hz.
double dominantHz(const std::vector<double>& x) {
    double best = 0, bestPower = -1;
    for (double hz = 100; hz <= 2000; hz += 10)
        if (const double p = power(x, hz); p > bestPower) best = hz, bestPower = p;
    return best;
}

TEST(SimCardAudio, ContentFollowsRoutingTheChipAndTheChannel) {
    struct Case {
        bool sync, routed;
        int32_t chip;
        int tvStation;
        Content content;
    } cases[] = {
        {false, false, 10660, -1, Content::Silence},
        {false, false, 0, 3, Content::Silence},
        {true, false, 0, 3, Content::Silence},
        // The radio, whatever the channel.
        {false, true, 10660, 3, Content::RadioStation},
        {false, true, 10670, -1, Content::RadioStation},
        {false, true, 10650, -1, Content::RadioStation},
        {false, true, 10671, 3, Content::Hiss},
        {false, true, 10649, -1, Content::Hiss},
        {false, true, 9500, -1, Content::Hiss},
        {false, true, 8831, -1, Content::RadioStation},
        {true, true, 10660, 3, Content::RadioStation},
        {true, true, 9500, 3, Content::Hiss},
        // TV: the chip holds no radio frequency.
        {false, true, 0, 0, Content::TvStation},
        {false, true, 0, 12, Content::TvStation},
        {false, true, 0, -1, Content::Hiss},
        {true, true, 0, 3, Content::SyncBeep},
        {true, true, 0, -1, Content::SyncBeep},
    };
    for (const Case& c : cases) {
        AudioFixture fx(c.sync);
        fx.routed = c.routed;
        fx.chip = c.chip;
        fx.tvStation = c.tvStation;
        EXPECT_EQ(fx.audio.contentNow(), c.content)
            << c.sync << " " << c.routed << " " << c.chip << " " << c.tvStation;
    }
}

TEST(SimCardAudio, SilenceIsAllZero) {
    AudioFixture fx;
    fx.chip = 10660;
    fx.tvStation = 2;
    fx.routed = false;
    EXPECT_EQ(peak(fx.left(1000, 4096)), 0);
}

TEST(SimCardAudio, HissIsModerateNoiseWithoutATone) {
    AudioFixture fx;
    for (auto [chip, station] : {std::pair{9500, -1}, std::pair{0, -1}}) {
        fx.chip = chip;
        fx.tvStation = station;
        const std::vector<double> hiss = fx.left(123456, 8192);
        EXPECT_GT(rms(hiss), 500) << chip;
        EXPECT_LT(rms(hiss), 4000) << chip;
        EXPECT_LT(peak(hiss), 16384) << chip;
        double strongest = 0;
        for (std::size_t lag = 8; lag < 1000; ++lag)
            strongest = std::max(strongest, std::abs(autocorrelation(hiss, lag)));
        EXPECT_LT(strongest, 0.2) << chip;
    }
}

TEST(SimCardAudio, RadioStationsPlayTunesOfTheirOwn) {
    constexpr int kNote = kRate * 3 / 10;
    AudioFixture fx;
    fx.tvStation = 0;  // the channel plays no part on the radio
    std::vector<std::size_t> periods;
    for (int32_t station : {6680, 7010, 10660}) {
        fx.chip = station;
        const std::vector<double> tune = fx.left(40 * kNote, 4096);  // a note's start
        EXPECT_GT(rms(tune), 1000) << station;
        EXPECT_LT(peak(tune), 16384) << station;
        const auto p = period(tune);
        ASSERT_TRUE(p.has_value()) << station;
        periods.push_back(*p);
    }
    EXPECT_NE(periods[0], periods[1]);
    EXPECT_NE(periods[1], periods[2]);
    EXPECT_NE(periods[0], periods[2]);

    // The programme moves on: the next note has another pitch.
    fx.chip = 6680;
    const auto secondNote = period(fx.left(41 * kNote, 4096));
    ASSERT_TRUE(secondNote.has_value());
    EXPECT_NE(*secondNote, periods[0]);
}

TEST(SimCardAudio, TvStationsPlaySteadyTonesOfTheirOwnPitch) {
    AudioFixture fx;
    struct Case {
        int station;
        double hz;
    } cases[] = {{0, 300}, {1, 350}, {5, 550}, {12, 900}};
    for (const Case& c : cases) {
        fx.tvStation = c.station;
        // A tenth of a second early on, and another an hour on: the same clean, steady sine.
        for (double at : {1000.0, 3600.0 * kRate + 77}) {
            const std::vector<double> tone = fx.left(at, kRate / 10);
            EXPECT_EQ(dominantHz(tone), c.hz) << c.station << " at " << at;
            const double level = peak(tone);
            EXPECT_GT(level, 4000) << c.station;
            EXPECT_LT(level, 16384) << c.station;
            // A clean sine holds its power at its frequency: its RMS is its peak over root 2.
            EXPECT_NEAR(rms(tone), level / std::numbers::sqrt2, level * 0.01) << c.station;
        }
    }
}

TEST(SimCardAudio, TheSoundIsAFunctionOfTheCardsTime) {
    struct Case {
        const char* what;
        bool sync;
        int32_t chip;
        int tvStation;
    } cases[] = {{"radio station", false, 10170, -1},
                 {"hiss", false, 9500, -1},
                 {"TV station", false, 0, 4},
                 {"sync beep", true, 0, 4}};
    for (const Case& c : cases) {
        AudioFixture fx(c.sync);
        fx.chip = c.chip;
        fx.tvStation = c.tvStation;
        const double at = 5 * kRate - 300;  // over a whole second, for the beep
        const std::vector<double> whole = fx.left(at, 3000);
        EXPECT_GT(rms(whole), 100) << c.what;
        // In pieces, by another renderer, at another time: the same samples.
        std::vector<double> pieces = fx.left(at, 1234);
        const std::vector<double> rest = fx.left(at + 1234, 3000 - 1234);
        pieces.insert(pieces.end(), rest.begin(), rest.end());
        EXPECT_EQ(pieces, whole) << c.what;
        // Sample positions between the card's: the first one is the card's own.
        EXPECT_EQ(fx.left(at, 1, 0.999)[0], whole[0]) << c.what;
        // Elsewhere on the clock the samples differ.
        EXPECT_NE(fx.left(at + 7, 3000), whole) << c.what;
    }
}

TEST(SimCardAudio, SyncBeepStartsOnTheWholeSecondAndIsSilentBetween) {
    constexpr int kSecond = 7 * kRate;
    constexpr int kBeep = kRate * 40 / 1000;
    AudioFixture fx(true);
    fx.tvStation = 2;
    const std::vector<double> around = fx.left(kSecond - kRate / 2, kRate);
    const auto onset = std::find_if(around.begin(), around.end(), [](double v) { return v != 0; });
    ASSERT_NE(onset, around.end());
    // The sample on the second is the beep's zero crossing; the next one is the first heard.
    EXPECT_EQ(onset - around.begin(), kRate / 2 + 1);
    const auto last = std::find_if(around.rbegin(), around.rend(), [](double v) { return v != 0; });
    EXPECT_EQ(around.rend() - last - 1, kRate / 2 + kBeep - 1);

    const std::vector<double> beep(around.begin() + kRate / 2, around.begin() + kRate / 2 + kBeep);
    EXPECT_EQ(dominantHz(beep), 1000);
    EXPECT_GT(peak(beep), 4000);
    EXPECT_LT(peak(beep), 16384);
    // Full strength within a millisecond: the onset is sharp.
    const std::vector<double> firstMs(beep.begin(), beep.begin() + kRate / 1000);
    EXPECT_GT(peak(firstMs), 0.9 * peak(beep));

    // A device whose clock runs fast takes its samples between the card's: the beep still
    // starts on the second, heard from the first of them after it.
    const double step = 1 / 1.001;
    const double first = kSecond - 1000.3;
    const std::vector<double> fast = fx.left(first, 2000, step);
    const auto fastOnset = std::find_if(fast.begin(), fast.end(), [](double v) { return v != 0; });
    ASSERT_NE(fastOnset, fast.end());
    const double heardAt = first + step * static_cast<double>(fastOnset - fast.begin());
    EXPECT_GT(heardAt, kSecond);
    EXPECT_LE(heardAt, kSecond + step);
}

}  // namespace
}  // namespace efir::sim
