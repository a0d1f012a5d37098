// The volume slider TrackBar6 over the real PulseAudio mixer and a private daemon: it follows
// changes made anywhere, writes both channels when moved, and never echoes a read-back.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/Volume.h"
#include "platform/pulse/PulseMixer.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/PrivatePulse.h"

namespace efir {
namespace {

using test::FakeSlider;
using test::GuiQueue;
using test::Harness;
using test::PrivatePulse;
using test::PulseServerVariable;

// The slider's scale runs from 0 to 65535, so 25% is 0.25 * 65535 = 16383.75, rounded to 16384.
int32_t levelOf(double fraction) {
    return static_cast<int32_t>(std::lround(fraction * 65535));
}
// PulseAudio's 100% is 65536, one more than the slider's top, so levels are stretched slightly:
// 65535 becomes 65536, 40000 becomes 40001 and 20000 stays 20000. Since both scales round, the
// tests compare with a tolerance of one step.
int64_t rawOf(int32_t level) {
    return std::llround(level * 65536.0 / 65535.0);
}

// Counts the writes that reach the mixer.
class CountingMixer : public Mixer {
  public:
    // The inner mixer is only referred to, so it must outlive this wrapper.
    explicit CountingMixer(Mixer& inner) : inner_(inner) {}
    bool readVolume(int destination, int connection, VolumeReading& reading) override {
        return inner_.readVolume(destination, connection, reading);
    }
    bool setVolume(int destination, int connection, int32_t left, int32_t right,
                   int32_t mute) override {
        // Counted before the call is passed on, so a write the mixer refuses counts too;
        // lastSetResult tells the two apart.
        ++sets;
        lastSetResult = inner_.setVolume(destination, connection, left, right, mute);
        return lastSetResult;
    }
    bool readMute(bool& muted) override { return inner_.readMute(muted); }
    bool setMute(bool muted) override { return inner_.setMute(muted); }
    void setOnControlChange(std::function<void()> handler) override {
        inner_.setOnControlChange(std::move(handler));
    }
    int sets = 0;
    bool lastSetResult = false;

  private:
    Mixer& inner_;
};

// Members are destroyed in reverse order, which the declarations rely on: the harness goes before
// the mixers it uses, the wrapper before the mixer it refers to, and the mixer before the queue it
// posts to. The server variable takes its name from the daemon object, so it follows it.
class VolumeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pulse.start()) << pulse.log(); }

    void run(const std::vector<std::string>& command) {
        const test::CommandResult result = pulse.pactl(command);
        // An assertion in a helper ends only the helper; the test records the failure and runs on.
        ASSERT_EQ(result.status, 0) << "pactl " << command.at(0) << ": " << result.output;
    }

    // The panel as the program wires it: the mixer's notifications run Mix1ControlChange
    // through the handler wrapper on the GUI thread; the panel's creation sets the slider up.
    void makePanel() {
        mixer = std::make_unique<PulseMixer>(gui.poster());
        counting = std::make_unique<CountingMixer>(*mixer);
        h = std::make_unique<Harness>(Harness::quietConfig(), std::filesystem::path{},
                                      counting.get());
        // Set only once the harness exists, because the handler uses its context and errors. It
        // goes through the wrapper to the real mixer, and is in place before the first reading is
        // taken.
        counting->setOnControlChange([this] {
            ++notifications;
            runHandler(h->errors, [this] { Mix1ControlChange(*h->ctx); });
        });
        VolumeSetUp(*h->ctx);
        gui.runPending();  // the connection's own notification
    }

    // The sliders are indexed from zero, so TrackBar6 is at 5.
    FakeSlider& slider() { return *h->form2.sliders.at(5); }

    // Runs the GUI queue until a notification newer than `before` has run and the slider is
    // within one step of `position`.
    bool followed(int before, int32_t position) {
        // The position alone would not do: where a change must leave the slider still, it matches
        // from the start, and only the newer notification shows that the change was read back.
        return gui.runUntil([&] {
            return notifications > before && std::abs(slider().position() - position) <= 1;
        });
    }

    PrivatePulse pulse;
    PulseServerVariable server{pulse.server()};
    GuiQueue gui;
    std::unique_ptr<PulseMixer> mixer;
    std::unique_ptr<CountingMixer> counting;
    std::unique_ptr<Harness> h;
    int notifications = 0;
};

TEST_F(VolumeTest, SliderFollowsChangesMadeElsewhereWithoutWriting) {
    run({"set-sink-volume", "stereo", "40%"});
    makePanel();
    EXPECT_EQ(slider().maximum(), 65535);
    EXPECT_NEAR(slider().position(), levelOf(0.4), 1);

    struct Step {
        std::vector<std::string> command;
        int32_t position;
    };
    // Each step starts from the state the one before left. Volumes above 100% stop at the slider's
    // top, and the last two steps expect no movement.
    const Step steps[] = {
        {{"set-sink-volume", "stereo", "30%", "70%"}, levelOf(0.7)},  // the right channel shows
        {{"set-sink-volume", "stereo", "100%"}, 65535},
        {{"set-sink-volume", "stereo", "130%"}, 65535},
        {{"set-sink-volume", "stereo", "5%"}, levelOf(0.05)},
        {{"set-sink-mute", "stereo", "1"}, levelOf(0.05)},    // read back, the slider stays
        {{"set-sink-volume", "mono", "80%"}, levelOf(0.05)},  // another sink: the same
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command.at(0) + " " + step.command.at(2));
        const int before = notifications;
        run(step.command);
        EXPECT_TRUE(followed(before, step.position)) << "slider at " << slider().position();
    }
    // The slider cannot show the mute step, so the stored reading proves that it arrived.
    EXPECT_EQ(h->state.Volume.mute, 1);
    EXPECT_EQ(counting->sets, 0);
    EXPECT_EQ(slider().changes, 0);
    EXPECT_TRUE(h->errors.messages.empty());
}

TEST_F(VolumeTest, MovingTheSliderSetsBothChannelsOnceAndLeavesMute) {
    // Uneven channels and a muted sink make the write visible: both channels must end equal, and
    // the mute must survive.
    run({"set-sink-volume", "stereo", "30%", "70%"});
    run({"set-sink-mute", "stereo", "1"});
    makePanel();
    ASSERT_NEAR(slider().position(), levelOf(0.7), 1);

    const int before = notifications;
    slider().setPosition(20000);  // the user's move
    // The write happens within the move itself, before the queue runs, so the daemon can be asked
    // at once.
    EXPECT_EQ(counting->sets, 1);
    EXPECT_TRUE(counting->lastSetResult);
    const std::vector<uint32_t> raw = pulse.sinkVolume("stereo");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_NEAR(raw[0], rawOf(20000), 1);
    EXPECT_NEAR(raw[1], rawOf(20000), 1);
    EXPECT_EQ(pulse.sinkMuted("stereo"), true);

    // The server reports the write; the read-back lands where the user put the slider.
    ASSERT_TRUE(followed(before, 20000));
    // The wait above accepts one step of difference; here the position must be exact, or the
    // read-back would nudge the slider away from where it was put.
    EXPECT_EQ(slider().position(), 20000);
    EXPECT_EQ(h->state.Volume.left, 20000);
    EXPECT_EQ(h->state.Volume.right, 20000);
    EXPECT_EQ(counting->sets, 1) << "no second write from the read-back";
    EXPECT_EQ(slider().changes, 1);
}

TEST_F(VolumeTest, MonoDefaultSinkShowsItsOneChannelOnTheSlider) {
    run({"set-default-sink", "mono"});
    run({"set-sink-volume", "mono", "60%"});
    makePanel();
    // A right level of -1 marks a sink with a single channel; the slider then shows the left level
    // instead of the right.
    EXPECT_EQ(h->state.Volume.right, -1);
    EXPECT_NEAR(h->state.Volume.left, levelOf(0.6), 1);
    EXPECT_NEAR(slider().position(), levelOf(0.6), 1);

    const int before = notifications;
    slider().setPosition(30000);
    ASSERT_TRUE(followed(before, 30000));  // the read-back leaves it where the user put it
    EXPECT_EQ(h->state.Volume.left, 30000);
    EXPECT_EQ(counting->sets, 1) << "the read-back moves the slider with its handler detached";
    const std::vector<uint32_t> raw = pulse.sinkVolume("mono");
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_NEAR(raw[0], rawOf(30000), 1);
}

TEST_F(VolumeTest, WithoutServerTheSliderStaysAtZeroAndNothingIsWritten) {
    // Names a server that does not exist, and must do so before the panel connects. The private
    // daemon keeps running, so its volume can be set and checked independently.
    PulseServerVariable missing(pulse.server() + ".missing");
    run({"set-sink-volume", "stereo", "40%"});
    makePanel();
    EXPECT_EQ(slider().maximum(), 65535);
    EXPECT_EQ(slider().position(), 0);
    EXPECT_EQ(h->state.Volume.left, 0);
    EXPECT_EQ(h->state.Volume.right, 0);
    EXPECT_EQ(h->state.Volume.mute, 0);
    // A missing server does not disable the volume, so moving the slider below still attempts a
    // write, which fails.
    EXPECT_FALSE(h->state.Volume.volumeDisabled);
    EXPECT_EQ(notifications, 0);

    slider().setPosition(1234);
    EXPECT_EQ(counting->sets, 1);
    EXPECT_FALSE(counting->lastSetResult);
    // The daemon still holds the 40% set at the start, so the failed write reached nobody.
    EXPECT_NEAR(pulse.sinkVolume("stereo").at(0), rawOf(levelOf(0.4)), 1);
    EXPECT_TRUE(h->errors.messages.empty());
}

TEST_F(VolumeTest, AfterTheServerRestartsTheSliderFollowsAgain) {
    run({"set-sink-volume", "stereo", "40%"});
    makePanel();
    ASSERT_NEAR(slider().position(), levelOf(0.4), 1);
    // A copy, since the read-back below works on the stored reading itself.
    const VolumeReading lastRead = h->state.Volume;

    pulse.stop();
    // A read-back while the server is gone keeps the last reading and the slider.
    runHandler(h->errors, [this] { Mix1ControlChange(*h->ctx); });
    EXPECT_EQ(h->state.Volume.left, lastRead.left);
    EXPECT_EQ(h->state.Volume.right, lastRead.right);
    EXPECT_NEAR(slider().position(), levelOf(0.4), 1);
    // The failed write leaves the slider at 5000, away from both the old 40% and the coming 25%.
    slider().setPosition(5000);
    EXPECT_FALSE(counting->lastSetResult);

    ASSERT_TRUE(pulse.start()) << pulse.log();
    run({"set-sink-volume", "stereo", "25%"});
    // The count rises only when the queue runs, so taking it after the command misses nothing. The
    // panel is not rebuilt: the same mixer has to find the restarted server by itself.
    const int before = notifications;
    // The same condition as followed, written out to give the reconnection its own limit of eight
    // seconds.
    EXPECT_TRUE(gui.runUntil(
        [&] {
            return notifications > before && std::abs(slider().position() - levelOf(0.25)) <= 1;
        },
        std::chrono::seconds(8)))
        << "slider at " << slider().position();
    EXPECT_TRUE(h->errors.messages.empty());
}

}  // namespace
}  // namespace efir
