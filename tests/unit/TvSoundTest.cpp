// TV sound: the items a channel's sound offers and the best of them, and the user's choice
// kept by channel number over the simulated card, across a scan that moves channels to other
// positions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/Fakes.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"
#include "tv/TvSound.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

TEST(TvSoundModes, WhatAChannelCarriesGivesTheItemsAndTheBestMode) {
    using enum TvSoundMode;
    struct Case {
        const char* what;
        TvSubchannels received;
        std::array<bool, 5> offered;  // Моно, Стерео, Язык 1, Язык 2, Язык 1 + 2
        std::optional<TvSoundMode> best;
        std::string text;
    } cases[] = {
        {"nothing received", {}, {false, false, false, false, false}, std::nullopt, ""},
        {"mono", {.mono = true}, {true, false, false, false, false}, Mono, ""},
        {"stereo", {.stereo = true}, {true, true, false, false, false}, Stereo, "стерео"},
        {"stereo beside mono",
         {.mono = true, .stereo = true},
         {true, true, false, false, false},
         Stereo,
         "стерео"},
        {"two languages",
         {.lang1 = true, .lang2 = true},
         {false, false, true, true, true},
         Lang1,
         "2 языка"},
        {"SAP beside a mono programme",
         {.mono = true, .lang2 = true},
         {true, false, true, true, true},
         Lang1,
         "2 языка"},
        {"one language only", {.lang1 = true}, {false, false, true, false, false}, Lang1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<bool, 5> offered{};
        for (std::size_t i = 0; i < kTvSoundModes.size(); ++i)
            offered[i] = carries(c.received, kTvSoundModes[i]);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(bestSoundMode(c.received), c.best);
        EXPECT_EQ(soundText(c.received), c.text);
    }
}

TEST(TvSoundModes, AChoiceHoldsWhereTheChannelCarriesIt) {
    using enum TvSoundMode;
    const TvSubchannels twoLanguages{.lang1 = true, .lang2 = true};
    EXPECT_EQ(soundModeFor(twoLanguages, Lang2), Lang2);
    EXPECT_EQ(soundModeFor(twoLanguages, Lang1Lang2), Lang1Lang2);
    // Stereo is not on the air there: the best the channel has instead.
    EXPECT_EQ(soundModeFor(twoLanguages, Stereo), Lang1);
    EXPECT_EQ(soundModeFor({.stereo = true}, Mono), Mono);
    EXPECT_EQ(soundModeFor({}, Lang2), std::nullopt);
}

// A started program over a card whose stations send mono (6), two languages (8) and stereo
// (11), each told the moment it is tuned.
struct Tv : Harness {
    static sim::SimConfig config() {
        sim::SimConfig c = quietConfig();
        c.tvStations = {
            {6, "A", sim::kMonoSound}, {8, "B", sim::kTwoLanguages}, {11, "C", sim::kStereoSound}};
        c.soundLockMilliseconds = 0;
        return c;
    }
    Tv() : Harness(config()) {
        ctx->tvChannelWatch = &sound;
        TVStart(*ctx);
        graph->run();
        const int32_t channels[] = {8, 11, 6};
        for (std::size_t i = 0; i < std::size(channels); ++i) state.ChannelTable[i] = channels[i];
        recountChannels(state);
        clearTrace();
    }
    TvSound sound{state};
};

TEST(TvSound, EachChannelGetsItsBestSoundUnlessTheUserChoseOneForItsNumber) {
    Tv tv;
    SelectChannel(*tv.ctx, 1);  // channel 8, two languages
    EXPECT_EQ(tv.sound.mode(), TvSoundMode::Lang1);
    tv.sound.choose(TvSoundMode::Lang2);
    SelectChannel(*tv.ctx, 2);  // channel 11, stereo
    EXPECT_EQ(tv.sound.mode(), TvSoundMode::Stereo);
    EXPECT_THAT(tv.trace("tvsound"),
                ElementsAre("tvsound put_SoundMode lang1", "tvsound put_SoundMode lang2",
                            "tvsound put_SoundMode stereo"));

    // The scan stores 6, 8, 11: channel 8 moves from position 1 to 2, and 6 takes its place.
    ScanChannels(*tv.ctx, nullptr);
    ASSERT_THAT(
        std::vector<int32_t>(tv.state.ChannelTable.begin(), tv.state.ChannelTable.begin() + 3),
        ElementsAre(6, 8, 11));
    EXPECT_EQ(tv.sound.mode(), TvSoundMode::Mono);  // the scan ends on channel 6
    const struct {
        int32_t position;
        TvSoundMode mode;
    } after[] = {{2, TvSoundMode::Lang2}, {1, TvSoundMode::Mono}, {3, TvSoundMode::Stereo}};
    for (const auto& [position, mode] : after) {
        SelectChannel(*tv.ctx, position);
        EXPECT_EQ(tv.sound.mode(), mode) << "position " << position;
    }
    EXPECT_EQ(tv.sound.choices(), (TvSoundChoices{{8, TvSoundMode::Lang2}}));
}

TEST(TvSound, TheReadsAfterATuneEndAndSetNothingWhileTheSoundStaysTheSame) {
    Tv tv;
    int changes = 0;
    tv.sound.setOnChanged([&] { ++changes; });
    SelectChannel(*tv.ctx, 2);
    EXPECT_EQ(tv.sound.received(), sim::kStereoSound);
    int reads = 0;
    for (; tv.sound.polling(); ++reads) tv.sound.poll();
    EXPECT_EQ(reads, TvSound::kPollReads);
    EXPECT_EQ(changes, 1 + TvSound::kPollReads);
    EXPECT_THAT(tv.trace("tvsound"), ElementsAre("tvsound put_SoundMode stereo"));
}

TEST(TvSound, ATunerWithoutSoundModesLeavesItUnsupported) {
    Tv tv;
    tv.state.TvTuner.reset();
    SelectChannel(*tv.ctx, 1);
    EXPECT_FALSE(tv.sound.supported());
    EXPECT_EQ(tv.sound.mode(), std::nullopt);
    EXPECT_FALSE(tv.sound.polling());
}

}  // namespace
}  // namespace efir
