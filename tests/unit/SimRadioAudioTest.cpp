/*
 * Checks what the simulated radio sounds like by rendering frames into a buffer and measuring
 * them, with no sound device needed except for the last test's output thread. The fixture hands
 * the renderer two callbacks, for the tuned frequency and for the routing, and tests steer it by
 * setting those two values. Level is judged by rms and peak, and pitch by how well the signal
 * matches a delayed copy of itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/sim/SimRadioAudio.h"

namespace efir::sim {
namespace {

using Content = SimRadioAudio::Content;

struct AudioFixture {
    explicit AudioFixture(bool audioOutput = false) {
        config.audioOutput = audioOutput;
        audio = std::make_unique<SimRadioAudio>(
            config, [this] { return tuned.load(); }, [this] { return routed.load(); });
    }
    // The left channel of the next frames.
    std::vector<double> left(int frames) {
        // The filler value exposes frames that render() leaves unwritten, above all where silence
        // is expected.
        std::vector<int16_t> stereo(static_cast<std::size_t>(frames) * 2, 1234);
        audio->render(stereo.data(), frames);
        std::vector<double> mono;
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]);
            mono.push_back(stereo[2 * i]);
        }
        return mono;
    }

    SimConfig config;
    // Atomic because the callbacks may also be called from the audio thread when output is on.
    std::atomic<int32_t> tuned{0};
    std::atomic<bool> routed{true};
    // Declared last and so destroyed first, while the values its callbacks read still exist.
    std::unique_ptr<SimRadioAudio> audio;
};

// The input must not be empty, or the division gives NaN.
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

// Normalised to between -1 and 1, so loudness does not matter. An all-zero signal gives NaN, which
// fails every comparison, so period() finds nothing in silence.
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
    // Very short lags are skipped because neighbouring samples of a smooth tone are alike anyway.
    // At 44100 Hz, lags 20 to 999 cover about 2205 down to 44 Hz.
    for (std::size_t lag = 20; lag < 1000; ++lag)
        if (autocorrelation(x, lag) > 0.9) return lag;
    return std::nullopt;
}

// A station is heard up to 10 units (100 kHz) either side: 10650 and 10670 still play, 10649 and
// 10671 hiss. Without routing, or with nothing tuned, there is silence.
TEST(SimRadioAudio, ContentFollowsRoutingAndTheTunedFrequency) {
    struct Case {
        bool routed;
        int32_t tuned;
        Content content;
    } cases[] = {
        {false, 10660, Content::Silence}, {true, 0, Content::Silence},
        {true, 10660, Content::Station},  {true, 10670, Content::Station},
        {true, 10650, Content::Station},  {true, 10671, Content::Hiss},
        {true, 10649, Content::Hiss},     {true, 9500, Content::Hiss},
        {false, 9500, Content::Silence},  {true, 8831, Content::Station},
    };
    AudioFixture fx;
    for (const Case& c : cases) {
        fx.routed = c.routed;
        fx.tuned = c.tuned;
        EXPECT_EQ(fx.audio->contentNow(), c.content) << c.routed << " " << c.tuned;
    }
}

TEST(SimRadioAudio, SilenceIsAllZero) {
    AudioFixture fx;
    fx.tuned = 10660;
    fx.left(2000);  // some programme first
    fx.routed = false;
    const std::vector<double> quiet = fx.left(4096);
    EXPECT_EQ(peak(quiet), 0);
}

TEST(SimRadioAudio, HissIsModerateNoiseWithoutATone) {
    AudioFixture fx;
    fx.tuned = 9500;
    const std::vector<double> hiss = fx.left(8192);
    EXPECT_GT(rms(hiss), 500);
    EXPECT_LT(rms(hiss), 4000);
    // Half of the 16-bit full scale.
    EXPECT_LT(peak(hiss), 16384);
    double strongest = 0;
    for (std::size_t lag = 8; lag < 1000; ++lag)
        strongest = std::max(strongest, std::abs(autocorrelation(hiss, lag)));
    EXPECT_LT(strongest, 0.2);
}

TEST(SimRadioAudio, StationsPlayTunesOfTheirOwn) {
    AudioFixture fx;
    std::vector<std::size_t> periods;
    for (int32_t station : {6680, 7010, 10660}) {
        fx.tuned = station;
        const std::vector<double> tune = fx.left(4096);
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
    fx.tuned = 6680;
    // This skips 13230 frames, or 300 ms, from the restart that retuning causes.
    fx.left(44100 * 3 / 10);  // a fresh start, then the rest of the first note
    const auto secondNote = period(fx.left(4096));
    ASSERT_TRUE(secondNote.has_value());
    EXPECT_NE(*secondNote, periods[0]);
}

TEST(SimRadioAudio, PlaysOrStaysSilentWithoutFailingWhateverTheSoundServer) {
    // Here output is switched on, and direct rendering must still work beside it.
    AudioFixture fx(true);
    fx.tuned = 10660;
    EXPECT_EQ(fx.audio->contentNow(), Content::Station);
    EXPECT_GT(rms(fx.left(2048)), 0);
    fx.audio.reset();  // stops the audio thread, with or without a server
}

}  // namespace
}  // namespace efir::sim
