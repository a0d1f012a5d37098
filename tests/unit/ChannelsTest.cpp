/*
 * Exercises stepping through the channel list, selecting a position, scanning for stations and
 * setting up the TV tuner, all against simulated devices. Each test starts a program with a known
 * channel table, calls a handler and then compares the shared state and the recorded device calls.
 * Positions count from 1, so position p is ChannelTable[p - 1], and a 0 in the table is an empty
 * position. Where the simulated tuner cannot give the needed answers, a scripted one is put into
 * the state after the start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "app/AutoTune.h"
#include "radio/TuneRadio.h"
#include "support/Fakes.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

// A started program whose channel table holds the given channel numbers.
struct Tv : Harness {
    explicit Tv(std::vector<int32_t> channels, sim::SimConfig config = quietConfig())
        : Harness(std::move(config)) {
        // The table is filled only after the start, and the count is then worked out again from
        // it. Clearing the trace comes last, so that a test sees only the calls it causes itself.
        TVStart(*ctx);
        graph->run();
        for (size_t i = 0; i < channels.size(); ++i) state.ChannelTable[i] = channels[i];
        recountChannels(state);
        clearTrace();
    }
};

// Both the new position and the exact device calls are checked: a step stops the graph, tunes and
// runs the graph again. A key that does nothing must leave the trace empty.
TEST(StepChannel, KeysAndButtonsMoveThroughTheList) {
    struct Case {
        const char* what;
        int32_t count;  // channels 6, 8, 11, ... in the table
        int32_t start;  // CurrentChannel before
        char key;
        int32_t position;  // CurrentChannel after
        std::vector<std::string> trace;
    } cases[] = {
        {"a steps forward", 3, 1, 'a', 2, {"graph Stop", "tuner put_Channel 8 0 0", "graph Run"}},
        {"a on the last wraps to 1",
         3,
         3,
         'a',
         1,
         {"graph Stop", "tuner put_Channel 6 0 0", "graph Run"}},
        {"z steps back", 3, 3, 'z', 2, {"graph Stop", "tuner put_Channel 8 0 0", "graph Run"}},
        {"z on 1 wraps to the last",
         3,
         1,
         'z',
         3,
         {"graph Stop", "tuner put_Channel 11 0 0", "graph Run"}},
        {"a beyond the list goes to 1",
         3,
         7,
         'a',
         1,
         {"graph Stop", "tuner put_Channel 6 0 0", "graph Run"}},
        {"z beyond the list goes one down",
         3,
         7,
         'z',
         6,
         {"graph Stop", "tuner put_Channel 0 0 0", "graph Run"}},
        {"z with an empty list selects position 0",
         0,
         0,
         'z',
         0,
         {"graph Stop", "tuner put_Channel 0 0 0", "graph Run"}},
        {"upper-case A does nothing", 3, 2, 'A', 2, {}},
        {"upper-case Z does nothing", 3, 2, 'Z', 2, {}},
        {"another key does nothing", 3, 2, 'q', 2, {}},
    };
    const std::vector<int32_t> all{6, 8, 11, 21, 27};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the first count entries of the list: a count of 3 gives 6, 8, 11, so position 2
        // tunes channel 8, while position 6 is empty and tunes 0.
        Tv tv({all.begin(), all.begin() + c.count});
        tv.state.CurrentChannel = c.start;
        Window1KeyPress(*tv.ctx, c.key);
        EXPECT_EQ(tv.state.CurrentChannel, c.position);
        EXPECT_EQ(tv.trace(), c.trace);
        // An ignored key tunes nothing, so there is no new channel to compare in that case.
        if (!c.trace.empty()) {
            EXPECT_EQ(tv.state.LastTvChannel, channelAt(tv.state, c.position));
        }
    }
}

// The button's text is a position, not a channel number: "2" tunes channel 8, the second entry.
TEST(SelectChannel, ButtonsAddressPositionsEvenBeyondTheList) {
    Tv tv({6, 8, 11});
    SpeedButton1Click(*tv.ctx, "2");
    EXPECT_EQ(tv.state.CurrentChannel, 2);
    EXPECT_EQ(tv.state.LastTvChannel, 8);
    SpeedButton1Click(*tv.ctx, "14");  // an empty position tunes channel 0
    EXPECT_EQ(tv.state.CurrentChannel, 14);
    EXPECT_EQ(tv.state.LastTvChannel, 0);
    EXPECT_THAT(tv.trace(), ElementsAre("graph Stop", "tuner put_Channel 8 0 0", "graph Run",
                                        "graph Stop", "tuner put_Channel 0 0 0", "graph Run"));
}

// With no tuner the position and last channel are still updated and the graph is still stopped and
// run; just the put_Channel call is absent. A scan then leaves the two stored channels as they
// were.
TEST(SelectChannel, WithoutATunerTheRestGoesOn) {
    sim::SimConfig config = Harness::quietConfig();
    config.tuners = {};
    Tv tv({6, 8}, config);
    SelectChannel(*tv.ctx, 2);
    EXPECT_EQ(tv.state.CurrentChannel, 2);
    EXPECT_EQ(tv.state.LastTvChannel, 8);
    EXPECT_THAT(tv.trace(), ElementsAre("graph Stop", "graph Run"));
    ScanChannels(*tv.ctx, nullptr);
    EXPECT_EQ(tv.state.ChannelCount, 2);
}

// Found channels overwrite the table from position 1 and the entries behind them stay. With twenty
// entries of 30 and twelve stations found, positions 1 to 12 change, 13 to 20 keep 30, and the
// count remains 20.
TEST(ScanChannels, StoresWhatIsFoundOverTheFrontOfTheTable) {
    struct Case {
        const char* what;
        std::vector<int32_t> before;
        std::vector<int32_t> stations;
        int32_t count;
        std::vector<int32_t> front;  // positions 1.. after the scan
        int32_t tuned;
    } cases[] = {
        {"empty table", {}, {3, 21, 57}, 3, {3, 21, 57, 0}, 3},
        {"nothing found leaves the table", {6, 8}, {}, 2, {6, 8, 0}, 6},
        {"twenty then twelve found",
         std::vector<int32_t>(20, 30),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         20,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 30, 30, 30, 30, 30, 30, 30, 30, 0},
         1},
        {"channels without a frequency are never found", {}, {13, 20, 21}, 1, {21, 0}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimConfig config = Harness::quietConfig();
        config.tvStations.clear();
        for (int32_t s : c.stations) config.tvStations.push_back({s, "TEST"});
        Tv tv(c.before, config);
        // Values the scan itself would not produce here, so the checks at the end show that it
        // leaves both fields alone even though it tunes position 1.
        tv.state.CurrentChannel = 2;
        tv.state.LastTvChannel = 77;
        ScanChannels(*tv.ctx, nullptr);
        EXPECT_EQ(tv.state.ChannelCount, c.count);
        for (size_t i = 0; i < c.front.size(); ++i)
            EXPECT_EQ(tv.state.ChannelTable[i], c.front[i]) << "position " << i + 1;
        // The last channel tuned is the one at position 1 after the scan, whether it was just
        // found or was there before.
        EXPECT_EQ(tv.trace("tuner put_Channel").back(),
                  "tuner put_Channel " + std::to_string(c.tuned) + " 0 0");
        EXPECT_EQ(tv.trace("tuner AutoTune").size(), 69u);  // channels 1..69, in order
        EXPECT_EQ(
            tv.trace("tuner AutoTune").front(),
            "tuner AutoTune 1 " + std::string(c.stations.size() && c.stations[0] == 1 ? "1" : "0"));
        EXPECT_TRUE(tv.trace("graph").empty());  // the graph is not stopped or run
        EXPECT_EQ(tv.state.CurrentChannel, 2);
        EXPECT_EQ(tv.state.LastTvChannel, 77);
    }
}

// The scan replaces 6, 8, 11 with 3, 21, 33 and tunes channel 3, but CurrentChannel stays at 1.
// The key therefore steps to position 2 of the new list, channel 21.
TEST(ScanChannels, TheNextKeyStepsFromTheOldPosition) {
    sim::SimConfig config = Harness::quietConfig();
    config.tvStations = {{3, "A"}, {21, "B"}, {33, "C"}};
    Tv tv({6, 8, 11}, config);
    tv.state.CurrentChannel = 1;
    ScanChannels(*tv.ctx, nullptr);
    tv.clearTrace();
    Window1KeyPress(*tv.ctx, 'a');
    EXPECT_EQ(tv.state.CurrentChannel, 2);
    EXPECT_THAT(tv.trace("tuner"), ElementsAre("tuner put_Channel 21 0 0"));
}

TEST(ScanChannels, CancelGivesTheOldListBackAndTunesItsFirstChannel) {
    sim::SimConfig config = Harness::quietConfig();
    config.tvStations = {{1, "A"}, {3, "B"}, {21, "C"}};
    Tv tv({6, 8, 11, 0, 44}, config);
    tv.form2.cancelScanAtStep = 5;  // cancelled before channel 5 is tried, after 1 and 3
    N1Click(*tv.ctx);
    // The whole table comes back, including the 44 behind the empty position.
    EXPECT_THAT(
        std::vector<int32_t>(tv.state.ChannelTable.begin(), tv.state.ChannelTable.begin() + 6),
        ElementsAre(6, 8, 11, 0, 44, 0));
    // Counting ends at the empty fourth position, so 44 is not included.
    EXPECT_EQ(tv.state.ChannelCount, 3);
    // Channels 1 to 4 were tried before the cancel at step 5.
    EXPECT_EQ(tv.trace("tuner AutoTune").size(), 4u);
    EXPECT_EQ(tv.trace("tuner").back(), "tuner put_Channel 6 0 0");
}

// A scan started from the radio page must end with the radio's frequency programmed again, whether
// it ran to its end or was cancelled.
TEST(ScanChannels, FromTheRadioPageTheRadioIsProgrammedAgain) {
    for (const int cancelAt : {0, 5}) {  // completed, cancelled
        sim::SimConfig config = Harness::quietConfig();
        config.tvStations = {{1, "A"}, {3, "B"}};
        Tv tv({6}, config);
        tv.form2.setActivePageIndex(TuneModeRadio);
        tv.state.CurrentFrequency = 10660;
        // The stored pair, control in the high byte and band switch in the low one, already
        // matches this frequency. The band bytes are expected on the bus all the same, so skipping
        // them as unchanged would fail the test.
        tv.state.LastBandPair = radioProgramFor(10660).control << 8 |
                                radioProgramFor(10660).bandSwitch;  // as the Radio entry left it
        tv.form2.cancelScanAtStep = cancelAt;
        tv.clearTrace();
        N1Click(*tv.ctx);

        const RadioProgram p = radioProgramFor(10660);
        char band[32], divider[32];
        std::snprintf(band, sizeof band, "i2c C2 %02X %02X", p.control, p.bandSwitch);
        // The divider goes out high byte first, after the band bytes: 0x1234 would be sent as 12
        // 34.
        std::snprintf(divider, sizeof divider, "i2c C2 %02X %02X", p.divider >> 8,
                      p.divider & 0xFF);
        EXPECT_THAT(tv.trace("i2c"), ElementsAre(band, divider)) << cancelAt;
        ASSERT_FALSE(tv.trace("chip").empty()) << cancelAt;
        EXPECT_EQ(tv.trace("chip").back(), "chip 10660") << cancelAt;
        EXPECT_EQ(tv.state.CurrentFrequency, 10660);
    }
    // On the TV page the chip is left to the TV tuner.
    Tv tv({6});
    // A frequency is set here too, so that the silent bus is due to the page and not to a missing
    // frequency.
    tv.state.CurrentFrequency = 10660;
    N1Click(*tv.ctx);
    EXPECT_TRUE(tv.trace("i2c").empty());
}

// A tuner with a given range whose AutoTune reports a given flag per channel.
struct ScriptedTuner : TvTuner {
    ScriptedTuner(int32_t low, int32_t high, std::function<int32_t(int32_t)> flag)
        : low(low), high(high), flag(std::move(flag)) {}
    void putMode(int32_t) override {}
    void putCountryCode(int32_t) override {}
    void putInputType(int32_t, int32_t) override {}
    // Keeps just the channel number, in call order, for tests that look at what was tuned.
    void putChannel(int32_t c, int32_t, int32_t) override { tuned.push_back(c); }
    void channelMinMax(int32_t& lowest, int32_t& highest) override { lowest = low, highest = high; }
    void autoTune(int32_t c, int32_t& found) override { found = flag(c); }
    int32_t low, high;
    std::function<int32_t(int32_t)> flag;
    std::vector<int32_t> tuned;
};

TEST(ScanChannels, AnEmptyRangeStoresNothingAndStillTunesPositionOne) {
    Tv tv({6, 8});
    // A tuner reporting its range the wrong way round.
    auto tuner = std::make_shared<ScriptedTuner>(69, 1, [](int32_t) { return 1; });
    // Replaces the simulated tuner after the start; the local pointer keeps access to the recorded
    // channels.
    tv.state.TvTuner = tuner;
    ScanChannels(*tv.ctx, nullptr);
    // From 69 up to 1 there is nothing to try, yet the channel at position 1 is still tuned.
    EXPECT_THAT(tuner->tuned, ElementsAre(6));
    EXPECT_EQ(tv.state.ChannelCount, 2);
}

// Channels 5, 8 and 13 report 2, -1 and 255, which are nonzero but do not count as found. Only 3
// and 11 are stored.
TEST(ScanChannels, OnlyAFoundFlagOfExactlyOneCounts) {
    Tv tv({});
    const std::map<int32_t, int32_t> flags{{3, 1}, {5, 2}, {8, -1}, {11, 1}, {13, 255}};
    // The map is captured by reference, so it has to exist for as long as the scan calls the
    // tuner.
    tv.state.TvTuner = std::make_shared<ScriptedTuner>(1, 15, [&](int32_t c) {
        const auto it = flags.find(c);
        return it == flags.end() ? 0 : it->second;
    });
    ScanChannels(*tv.ctx, nullptr);
    EXPECT_EQ(tv.state.ChannelCount, 2);
    EXPECT_THAT(
        std::vector<int32_t>(tv.state.ChannelTable.begin(), tv.state.ChannelTable.begin() + 3),
        ElementsAre(3, 11, 0));
}

// All 150 channels report a station, but storing ends at position 100, which holds channel 100.
TEST(ScanChannels, StoresAtMostAHundredChannels) {
    Tv tv({});
    tv.state.TvTuner = std::make_shared<ScriptedTuner>(1, 150, [](int32_t) { return 1; });
    ScanChannels(*tv.ctx, nullptr);
    EXPECT_EQ(tv.state.ChannelCount, 100);
    EXPECT_EQ(tv.state.ChannelTable[99], 100);
}

TEST(SetUpTvTuner, ReturnToTvSetsStandardCountryInputAndTheLastChannel) {
    Tv tv({6, 8});
    // The last channel and the current position disagree on purpose: position 1 holds channel 6,
    // so tuning 8 shows that LastTvChannel is used.
    tv.state.LastTvChannel = 8;
    tv.state.CurrentChannel = 1;
    SetUpTvTuner(*tv.ctx, TunerSetUp::ReturnToTv);
    EXPECT_THAT(tv.trace(), ElementsAre("decoder put_TVFormat 00010000", "tuner put_CountryCode 7",
                                        "tuner put_InputType 0 1", "tuner put_Channel 8 0 0"));
    EXPECT_EQ(tv.state.CurrentChannel, 1);

    sim::SimConfig config = Harness::quietConfig();
    config.hasAnalogVideoDecoder = false;
    Tv bare({6}, config);
    // Without a decoder the set-up fails after put_Mode, before country, input or channel reach
    // the tuner. runHandler turns the failure into a reported message and returns false.
    EXPECT_FALSE(runHandler(bare.errors, [&] { SetUpTvTuner(*bare.ctx, TunerSetUp::StartUp); }));
    EXPECT_THAT(bare.errors.messages, ElementsAre("Interface not supported."));
    EXPECT_THAT(bare.trace("tuner"), ElementsAre("tuner put_Mode 1"));
}

}  // namespace
}  // namespace efir
