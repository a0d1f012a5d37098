// The PulseAudio mixer against a real private daemon: levels read and written on the default
// sink, notifications for changes from anywhere, and no server.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/PulseMixer.h"
#include "support/GuiQueue.h"
#include "support/PrivatePulse.h"

namespace efir {
namespace {

using test::GuiQueue;
using test::PrivatePulse;
using test::PulseServerVariable;
using Commands = std::vector<std::vector<std::string>>;

// A fraction of the full scale as a level.
int32_t levelOf(double fraction) {
    // Rounded to the nearest level: 0.4 gives 26214.
    return static_cast<int32_t>(std::lround(fraction * 65535));
}
// The server's raw volume for a level: 65535 stands for PA_VOLUME_NORM (65536).
int64_t rawOf(int32_t level) {
    // The two scales differ by one step at the top. Level 20000 stays 20000, while 32768 becomes
    // 32768.5 and rounds to 32769.
    return std::llround(level * 65536.0 / 65535.0);
}

class PulseMixerTest : public ::testing::Test {
  protected:
    // Each test gets its own daemon. A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(pulse.start()) << pulse.log(); }

    void run(const Commands& commands) {
        for (const auto& command : commands) {
            const test::CommandResult result = pulse.pactl(command);
            // An assertion in a helper leaves only the helper: the failure is recorded, but the
            // calling test carries on.
            ASSERT_EQ(result.status, 0) << "pactl " << command.at(0) << ": " << result.output;
        }
    }

    // The mixer as the panel holds it; its connection's own notification is run at once.
    PulseMixer& makeMixer() {
        mixer = std::make_unique<PulseMixer>(gui.poster());
        // Set before the queue is run, or the connection's notification would go by uncounted.
        // Afterwards the queue is empty and changes is 1.
        mixer->setOnControlChange([this] {
            ++changes;
            handlerThreads.push_back(std::this_thread::get_id());
        });
        gui.runPending();
        return *mixer;
    }

    // A round trip to the server: every event it sent before has reached the queue after it.
    void sync() {
        VolumeReading scratch;
        ASSERT_TRUE(mixer->readVolume(0, -1, scratch));
    }

    // The server's address is read while the members are built, before SetUp starts the daemon.
    // The mixer comes after the queue and so is destroyed while the queue still exists.
    PrivatePulse pulse;
    PulseServerVariable server{pulse.server()};
    GuiQueue gui;
    std::unique_ptr<PulseMixer> mixer;
    int changes = 0;
    std::vector<std::thread::id> handlerThreads;
};

TEST_F(PulseMixerTest, ReadsTheDefaultSink) {
    struct Case {
        const char* name;
        Commands setUp;
        // Levels are cut at full scale: 150% is 98304 on the server and reads as 65535.
        int32_t left, right, mute;  // right -1: one channel
    };
    const Case cases[] = {
        {"stereo at 40%", {{"set-sink-volume", "stereo", "40%"}}, levelOf(0.4), levelOf(0.4), 0},
        {"unequal channels",
         {{"set-sink-volume", "stereo", "30%", "70%"}},
         levelOf(0.3),
         levelOf(0.7),
         0},
        {"silent", {{"set-sink-volume", "stereo", "0%"}}, 0, 0, 0},
        {"amplified reads as full", {{"set-sink-volume", "stereo", "150%"}}, 65535, 65535, 0},
        {"muted",
         {{"set-sink-volume", "stereo", "40%"}, {"set-sink-mute", "stereo", "1"}},
         levelOf(0.4),
         levelOf(0.4),
         1},
        {"mono default sink",
         {{"set-sink-volume", "mono", "55%"}, {"set-default-sink", "mono"}},
         levelOf(0.55),
         -1,
         0},
    };
    // One mixer serves all rows, so it has to follow changes of the default sink made after it
    // connected.
    PulseMixer& m = makeMixer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows leave the sink muted or another one as default; volume needs no reset because each
        // row sets its own.
        run({{"set-default-sink", "stereo"}, {"set-sink-mute", "stereo", "0"}});
        run(c.setUp);
        // Wrong values in all five fields, so that a field the mixer fails to fill is noticed.
        VolumeReading reading{7, 7, 7, true, true};
        ASSERT_TRUE(m.readVolume(0, -1, reading));
        EXPECT_NEAR(reading.left, c.left, 1);
        if (c.right < 0)
            EXPECT_EQ(reading.right, -1);
        else
            EXPECT_NEAR(reading.right, c.right, 1);
        EXPECT_EQ(reading.mute, c.mute);
        EXPECT_FALSE(reading.volumeDisabled);
        EXPECT_FALSE(reading.muteDisabled);
    }
}

// In setVolume a right of -1 copies left, and a mute of -1 keeps the present state. A single
// channel takes left; channels beyond two take the average, so 10000 and 30000 give 20000.
TEST_F(PulseMixerTest, SetsTheDefaultSink) {
    struct Case {
        const char* name;
        Commands setUp;  // on a sink at 100%, not muted
        std::string sink;
        int32_t left, right, mute;
        std::vector<int32_t> channels;  // levels expected per channel
        bool muted;
    };
    const Case cases[] = {
        {"both channels, mute left alone",
         {{"set-sink-mute", "stereo", "1"}},
         "stereo",
         20000,
         20000,
         -1,
         {20000, 20000},
         true},
        {"right -1 follows left", {}, "stereo", 30000, -1, -1, {30000, 30000}, false},
        {"unequal channels", {}, "stereo", 10000, 50000, -1, {10000, 50000}, false},
        {"full and silent", {}, "stereo", 65535, 0, -1, {65535, 0}, false},
        {"mono takes left",
         {{"set-default-sink", "mono"}},
         "mono",
         12345,
         54321,
         -1,
         {12345},
         false},
        {"further channels take the average",
         {{"load-module", "module-null-sink", "sink_name=quad", "channels=4"},
          {"set-default-sink", "quad"}},
         "quad",
         10000,
         30000,
         -1,
         {10000, 30000, 20000, 20000},
         false},
        {"mute on", {}, "stereo", 40000, 40000, 1, {40000, 40000}, true},
        {"mute off",
         {{"set-sink-mute", "stereo", "1"}},
         "stereo",
         40000,
         40000,
         0,
         {40000, 40000},
         false},
    };
    PulseMixer& m = makeMixer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quad sink stays loaded after its row, so the default has to be put back before the
        // next one.
        run({{"set-default-sink", "stereo"}});
        for (const char* sink : {"stereo", "mono"})
            run({{"set-sink-volume", sink, "100%"}, {"set-sink-mute", sink, "0"}});
        run(c.setUp);
        EXPECT_TRUE(m.setVolume(0, -1, c.left, c.right, c.mute));
        // pactl reads straight after the call, so the server must already have the new values when
        // setVolume returns.
        const std::vector<uint32_t> raw = pulse.sinkVolume(c.sink);
        ASSERT_EQ(raw.size(), c.channels.size());
        for (std::size_t i = 0; i < raw.size(); ++i)
            EXPECT_NEAR(raw[i], rawOf(c.channels[i]), 1) << "channel " << i;
        EXPECT_EQ(pulse.sinkMuted(c.sink), c.muted);
    }
}

// The slider holds only if every position comes back exactly as written.
TEST_F(PulseMixerTest, WrittenLevelsReadBackExactly) {
    PulseMixer& m = makeMixer();
    // Both ends and the middle are covered. By rawOf, 32767 stays 32767 but 32768 becomes 32769,
    // so a rounding slip on the way back would show there. The comparison is exact, without the
    // tolerance of 1 used elsewhere.
    for (int32_t level : {0, 1, 2, 327, 32767, 32768, 32769, 49151, 65534, 65535}) {
        ASSERT_TRUE(m.setVolume(0, -1, level, level, -1));
        VolumeReading reading;
        ASSERT_TRUE(m.readVolume(0, -1, reading));
        EXPECT_EQ(reading.left, level);
        EXPECT_EQ(reading.right, level);
    }
}

TEST_F(PulseMixerTest, EveryChangeOnTheServerPostsOneNotification) {
    makeMixer();
    EXPECT_EQ(changes, 1) << "the connection itself is announced";
    const Commands causes = {
        {"set-sink-volume", "stereo", "20%"},
        {"set-sink-mute", "stereo", "1"},
        {"set-sink-volume", "mono", "20%"},  // not the default sink: still a change
        {"set-default-sink", "mono"},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.at(0) + " " + cause.at(1));
        const int before = changes;
        run({cause});
        // Without this round trip the event might not have arrived yet, and the queue would look
        // empty.
        sync();
        EXPECT_EQ(gui.size(), 1u);
        EXPECT_EQ(changes, before) << "the handler waits for the GUI thread";
        gui.runPending();
        EXPECT_EQ(changes, before + 1);
    }
    // No handler call may come from the mixer's own connection thread, since handlers touch the
    // panel.
    for (std::thread::id id : handlerThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

// While one notification waits in the queue, later changes add nothing, because the handler reads
// the latest state anyway. Running it must clear that mark, or no change would be announced again.
TEST_F(PulseMixerTest, ABurstOfChangesPostsOnceUntilItRuns) {
    makeMixer();
    const int before = changes;
    for (const char* level : {"10%", "20%", "30%", "40%"})
        run({{"set-sink-volume", "stereo", level}});
    sync();
    EXPECT_EQ(gui.size(), 1u);
    gui.runPending();
    EXPECT_EQ(changes, before + 1);

    // Once run, the next change is posted again.
    run({{"set-sink-volume", "stereo", "50%"}});
    sync();
    EXPECT_EQ(gui.size(), 1u);
    gui.runPending();
    EXPECT_EQ(changes, before + 2);
}

TEST_F(PulseMixerTest, OwnWriteIsNotifiedToo) {
    PulseMixer& m = makeMixer();
    const int before = changes;
    ASSERT_TRUE(m.setVolume(0, -1, 1000, 1000, -1));
    // A handler therefore cannot assume that a notification means somebody else changed the
    // volume.
    EXPECT_TRUE(gui.runUntil([&] { return changes > before; }));
}

TEST_F(PulseMixerTest, NoHandlerRunsAfterDestruction) {
    makeMixer();
    const int before = changes;
    run({{"set-sink-volume", "stereo", "20%"}});
    sync();
    // Proves that a notification is really waiting when the mixer is destroyed; the queued call
    // must then notice that its mixer is gone.
    ASSERT_EQ(gui.size(), 1u);
    mixer.reset();
    gui.runPending();
    EXPECT_EQ(changes, before);
}

TEST_F(PulseMixerTest, WithoutServerOrOnAnotherLineNothingChanges) {
    struct Case {
        const char* name;
        bool serverThere;
        int destination, connection;
    };
    const Case cases[] = {
        {"no server", false, 0, -1},
        {"another destination", true, 1, -1},
        {"a source line", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of this row and is set before the mixer is built, so that the mixer
        // looks for a server that is not there.
        std::unique_ptr<PulseServerVariable> missing;
        if (!c.serverThere)
            missing = std::make_unique<PulseServerVariable>(pulse.server() + ".missing");
        // Far from the level 1000 and the mute tried below, so a write that got through would be
        // seen.
        run({{"set-sink-volume", "stereo", "40%"}});
        PulseMixer m(gui.poster());
        // On failure every field must keep these values, so a caller can go on showing its last
        // reading.
        VolumeReading reading{7, 8, 9, true, true};
        EXPECT_FALSE(m.readVolume(c.destination, c.connection, reading));
        EXPECT_EQ(reading.left, 7);
        EXPECT_EQ(reading.right, 8);
        EXPECT_EQ(reading.mute, 9);
        EXPECT_TRUE(reading.volumeDisabled);
        EXPECT_TRUE(reading.muteDisabled);
        EXPECT_FALSE(m.setVolume(c.destination, c.connection, 1000, 1000, 1));
        EXPECT_NEAR(pulse.sinkVolume("stereo").at(0), rawOf(levelOf(0.4)), 1);
        EXPECT_EQ(pulse.sinkMuted("stereo"), false);
        if (!c.serverThere) {
            EXPECT_EQ(gui.size(), 0u) << "no connection, nothing announced";
        }
        // In the rows with a server the connection was announced; clearing that here keeps it out
        // of the next row.
        gui.runPending();
    }
}

}  // namespace
}  // namespace efir
