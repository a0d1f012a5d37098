/*
 * Checks what media commands do on the TV, Radio and Play pages, and how title, status, abilities
 * and volume are worked out. A command passes through RunMediaCommand, which looks at the active
 * page and at where the command came from, then steps the channel, tunes a station, changes the
 * mute or does nothing. Each case gets a freshly started program, because a step changes the
 * position and frequency that the next one would start from. The remaining functions are called
 * directly with plain values or with a fake mixer.
 */
#include <gtest/gtest.h>

#include "app/MediaControls.h"
#include "radio/RadioPanel.h"
#include "support/FakeMixer.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::FakeMixer;
using test::Harness;

// A started program on a page, channels 6, 8, 11 in the table, on position 1, the radio on
// 101.70 MHz, two stations stored.
struct Program : Harness {
    // Base classes are built before members, so Harness receives only the address of a mixer that
    // does not exist yet. The program is started in the body, when it does.
    explicit Program(int page) : Harness(quietConfig(), {}, &mixer) {
        start();
        for (int32_t i = 0; i < 3; ++i) state.ChannelTable[i] = std::array{6, 8, 11}[i];
        // The table was written directly, so the count must be brought into line before stepping
        // can wrap at position 3.
        recountChannels(state);
        state.CurrentChannel = 1;
        form2.clickTab(page);
        // Set after the tab click because entering the Radio page tunes and would overwrite it.
        // The trace is cleared last, which leaves only the command's own calls in it.
        state.CurrentFrequency = 10170;
        clearTrace();
    }
    CommandResult run(MediaCommand command, CommandFrom from) {
        // If the command throws, this default result is returned and the message lands in errors,
        // which is why the tests also look there.
        CommandResult result;
        runHandler(errors, [&] {
            result = RunMediaCommand(*ctx, command, from, stations, GraphState::Stopped);
        });
        return result;
    }
    FakeMixer mixer;
    // The starting 101.70 MHz lies between the two stations, so Next gives 106.60 and Previous
    // 90.00 without wrapping.
    std::vector<StoredStation> stations{{9000, "A"}, {10660, "B"}};
};

TEST(MediaCommands, StepsAsEachPageAllows) {
    // Every case starts from position 1 of 3 at 101.70 MHz. Previous on TV therefore wraps from 1
    // to 3. On Radio the source matters: a command from the bus steps through the stations, while
    // the same command from a key leaves the frequency alone.
    struct Case {
        const char* what;
        int page;
        MediaCommand command;
        CommandFrom from;
        int32_t position;   // CurrentChannel after
        int32_t frequency;  // CurrentFrequency after, 10 kHz units
        bool channelChanged;
    } cases[] = {
        {"Next on TV is a", TuneModeTV, MediaCommand::Next, CommandFrom::Bus, 2, 10170, true},
        {"Previous on TV is z, wrapping", TuneModeTV, MediaCommand::Previous, CommandFrom::Key, 3,
         10170, true},
        {"the channel key on TV", TuneModeTV, MediaCommand::Next, CommandFrom::Key, 2, 10170, true},
        {"Next on Radio from the bus: the next stored station", TuneModeRadio, MediaCommand::Next,
         CommandFrom::Bus, 1, 10660, false},
        {"Previous on Radio from the bus", TuneModeRadio, MediaCommand::Previous, CommandFrom::Bus,
         1, 9000, false},
        {"a key on Radio does nothing", TuneModeRadio, MediaCommand::Next, CommandFrom::Key, 1,
         10170, false},
        {"Next on Play does nothing", TuneModePlay, MediaCommand::Next, CommandFrom::Bus, 1, 10170,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(c.page);
        EXPECT_EQ(p.run(c.command, c.from).channelChanged, c.channelChanged);
        EXPECT_EQ(p.state.CurrentChannel, c.position);
        EXPECT_EQ(p.state.CurrentFrequency, c.frequency);
        // The tuner may be told of a channel exactly when the result reports a change, so both
        // directions are checked at once.
        EXPECT_EQ(p.trace("tuner put_Channel").empty(), !c.channelChanged);
        if (c.page == TuneModeRadio) {
            // The display follows a tune; the chip was told.
            if (c.frequency != 10170) {
                EXPECT_EQ(p.form2.ledCaption(), frequencyText(c.frequency));
            }
            EXPECT_EQ(p.trace("chip").empty(), c.frequency == 10170);
        }
        EXPECT_TRUE(p.errors.messages.empty());
    }
}

TEST(MediaCommands, PauseAndStopMuteTheLivePages) {
    // Pause and Stop both mute, Play unmutes, and PlayPause reverses whatever it finds, hence its
    // two rows.
    struct Case {
        MediaCommand command;
        bool mutedBefore;
        bool mutedAfter;
    } cases[] = {
        {MediaCommand::Pause, false, true},     {MediaCommand::Stop, false, true},
        {MediaCommand::Play, true, false},      {MediaCommand::PlayPause, false, true},
        {MediaCommand::PlayPause, true, false},
    };
    for (int page : {TuneModeTV, TuneModeRadio}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "page " << page << " command " << int(c.command));
            Program p(page);
            p.mixer.muted = c.mutedBefore;
            p.run(c.command, CommandFrom::Bus);
            EXPECT_EQ(p.mixer.muted, c.mutedAfter);
            EXPECT_TRUE(p.trace("graph").empty());  // the picture and the radio go on
        }
    }
}

TEST(MediaCommands, ThePlayPageLeavesTheMuteAlone) {
    Program p(TuneModePlay);
    for (MediaCommand c : {MediaCommand::Pause, MediaCommand::Stop, MediaCommand::PlayPause})
        p.run(c, CommandFrom::Key);
    // Writes are counted instead of comparing the final mute, since a mute that was set and taken
    // back again would leave the same value.
    EXPECT_EQ(p.mixer.muteWrites, 0);
}

TEST(MediaControls, NeighbourStations) {
    const std::vector<StoredStation> stations{{9000, ""}, {10170, ""}, {10660, ""}};
    // The starting frequency need not be a stored one: from 9500 the next higher is 10170. Past
    // either end the search wraps, so 10800 upwards gives 9000 and 8800 downwards gives 10660.
    struct Case {
        int32_t from;
        int direction;
        int32_t to;
    } cases[] = {
        {9500, 1, 10170},  {10170, 1, 10660}, {10660, 1, 9000},  {10800, 1, 9000},
        {10170, -1, 9000}, {9000, -1, 10660}, {8800, -1, 10660}, {10500, -1, 10170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction);
        EXPECT_EQ(neighbourStation(stations, c.from, c.direction), c.to);
    }
    // An empty list gives no station at all, not the starting frequency.
    EXPECT_EQ(neighbourStation({}, 10170, 1), std::nullopt);
}

TEST(MediaControls, TitlesAndStatusPerPage) {
    EXPECT_EQ(mediaTitle(TuneModeTV, "3 · 11 · ОРТ", 10170, "X", "/a/b.mkv"), "3 · 11 · ОРТ");
    // The frequency is in units of 10 kHz, so 10170 reads 101.70. A station name is added only if
    // there is one, and a film's title is its file name without folder or extension.
    EXPECT_EQ(mediaTitle(TuneModeRadio, "", 10170, "", ""), "101.70");
    EXPECT_EQ(mediaTitle(TuneModeRadio, "", 9000, "EFIR FM", ""), "90.00 · EFIR FM");
    EXPECT_EQ(mediaTitle(TuneModePlay, "", 0, "", "/films/Море.ogv"), "Море");

    // The first flag pauses a live page but does not count on Play. There the second flag must be
    // set before the graph's state matters: without it the status is Stopped even though the graph
    // runs.
    EXPECT_EQ(playbackStatus(TuneModeTV, false, false, GraphState::Running),
              PlaybackStatus::Playing);
    EXPECT_EQ(playbackStatus(TuneModeRadio, true, false, GraphState::Running),
              PlaybackStatus::Paused);
    EXPECT_EQ(playbackStatus(TuneModePlay, false, false, GraphState::Running),
              PlaybackStatus::Stopped);
    EXPECT_EQ(playbackStatus(TuneModePlay, true, true, GraphState::Running),
              PlaybackStatus::Playing);
    EXPECT_EQ(playbackStatus(TuneModePlay, false, true, GraphState::Paused),
              PlaybackStatus::Paused);

    EXPECT_FALSE(pageAbilities(TuneModeRadio, false).canGoNext);
    EXPECT_TRUE(pageAbilities(TuneModeRadio, true).canGoPrevious);
    EXPECT_FALSE(pageAbilities(TuneModePlay, true).canGoNext);
    EXPECT_TRUE(pageAbilities(TuneModePlay, true).canSeek);
    EXPECT_FALSE(pageAbilities(TuneModeTV, true).canSeek);
}

TEST(MediaControls, VolumeBothWays) {
    FakeMixer mixer;
    mixer.level = 32768;
    // 32768 of 65535 is slightly more than one half, hence the tolerance.
    EXPECT_NEAR(*masterVolume(mixer), 0.5, 0.001);
    // A step is 5 % of the full range: 32768 + 3276.75 = 36044.75, rounded to 36045.
    stepMasterVolume(mixer, 1);
    EXPECT_EQ(mixer.level, 36045);  // 55 % of 65535
    // Values outside 0 to 1 are held at the ends, so 1.7 gives the full level and -0.2 gives 0.
    setMasterVolume(mixer, 1.7);
    EXPECT_EQ(mixer.level, 65535);
    stepMasterVolume(mixer, 1);
    EXPECT_EQ(mixer.level, 65535);
    setMasterVolume(mixer, -0.2);
    EXPECT_EQ(mixer.level, 0);
    mixer.muted = true;
    setMasterVolume(mixer, 0.25);
    EXPECT_TRUE(mixer.muted);  // the mute stays as it was
    EXPECT_EQ(mixer.level, 16384);
}

}  // namespace
}  // namespace efir
