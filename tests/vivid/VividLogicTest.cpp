// The whole logic over the V4L2 backend and the real kernel's virtual TV card: start-up,
// channels, the scan, the radio, close. scripts/vm/run loads vivid afresh for each test (it
// keeps its input, standard and frequencies between opens); elsewhere the suite skips.

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "platform/GraphComponent.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "radio/RadioPanel.h"
#include "radio/RadioSeek.h"
#include "radio/TuneRadio.h"
#include "storage/ChannelFile.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/V4l2Harness.h"
#include "tv/Channels.h"
#include "tv/TvSound.h"
#include "vivid/VividDevice.h"

namespace efir::vivid {
namespace {

// The logic over a V4L2 card on the running kernel, chosen as efir chooses it for
// --card /dev/video0.
struct Harness : test::V4l2Harness {
    Harness() { build(v4l2::linuxKernel(), kVideo); }

    // How many different frames of the size reached the window within the time.
    int framesShown(int width, int height, std::chrono::milliseconds time) {
        // Only the last one seen is kept: kept frames hold the card's buffers.
        std::shared_ptr<const VideoFrame> last;
        int shown = 0;
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            auto frame = window.lastFrame();
            if (frame && frame != last && frame->width == width && frame->height == height) ++shown;
            last = std::move(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return shown;
    }
};

class VividLogicTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = missingVivid(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
};

// Whatever input and standard the card was left in, the start selects the TV input and
// SECAM K: on a webcam-style input (no standards), S-Video and HDMI alike.
TEST_F(VividLogicTest, StartUpAppliesSecamKOnTheTvInputWhateverWasCurrentBefore) {
    for (const int before : {1, 2, 3}) {
        SCOPED_TRACE("input " + std::to_string(before) + " current before");
        {
            Node node(kVideo);
            ASSERT_TRUE(node.setInput(before)) << node.lastError;
            if (before == 2) {
                ASSERT_TRUE(node.setStandard(V4L2_STD_NTSC_M)) << node.lastError;
            }
        }
        Harness h;
        h.start();
        EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
        Node node(kVideo);
        EXPECT_EQ(node.input(), std::optional<int>(0)) << node.lastError;
        EXPECT_EQ(node.standard(), std::optional<uint64_t>(V4L2_STD_SECAM_K)) << node.lastError;
        h.close();
    }
}

TEST_F(VividLogicTest, ThePictureArrives) {
    Harness h;
    h.start();
    // vivid sends 25 frames a second; a fifth of them is plenty under emulation.
    EXPECT_GE(h.framesShown(704, 576, std::chrono::seconds(2)), 10);
    h.close();
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
}

TEST_F(VividLogicTest, ChannelButtonsTuneTheCard) {
    Harness h;
    h.start();
    // Channel numbers of the plan and their vision carriers in 62.5 kHz units.
    const struct {
        int32_t channel;
        uint32_t frequency;
    } cases[] = {{1, 796}, {6, 2804}, {21, 7540}, {68, 13556}};
    for (std::size_t i = 0; i < std::size(cases); ++i) h.state.ChannelTable[i] = cases[i].channel;
    h.state.ChannelCount = static_cast<int32_t>(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("channel " + std::to_string(cases[i].channel));
        SelectChannel(*h.ctx, static_cast<int32_t>(i + 1));
        Node node(kVideo);
        EXPECT_EQ(node.frequency(), std::optional<uint32_t>(cases[i].frequency)) << node.lastError;
    }
    EXPECT_GE(h.framesShown(704, 576, std::chrono::seconds(1)), 1);  // the graph runs again
    h.close();
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
}

// vivid has a station every 6 MHz from 49.25 MHz; half its signal or more counts as found.
TEST_F(VividLogicTest, TheScanFindsExactlyTheStationsOnThePlan) {
    Harness h;
    h.start();
    ScanChannels(*h.ctx, nullptr);
    std::vector<int32_t> expected{1, 4, 6, 9, 12};  // R1 at half signal
    for (int32_t uhf = 23; uhf <= 68; uhf += 3) expected.push_back(uhf);
    ASSERT_EQ(expected.size(), 21u);
    EXPECT_EQ(h.state.ChannelCount, 21);
    EXPECT_EQ(std::vector<int32_t>(h.state.ChannelTable.begin(), h.state.ChannelTable.begin() + 22),
              [&] {
                  auto table = expected;
                  table.push_back(0);
                  return table;
              }());
    // The scan ends on the first channel found.
    Node node(kVideo);
    EXPECT_EQ(node.frequency(), std::optional<uint32_t>(796)) << node.lastError;
    h.close();
}

// vivid gives its stations mono, stereo and two languages in turn, by the 6 MHz step the vision
// carrier is on (on a 625-line standard); a station heard off its carrier is mono.
TEST_F(VividLogicTest, TheSoundFollowsTheChannelsAndTheModeSetIsReadBack) {
    Harness h;
    TvSound sound(h.state);
    h.ctx->tvChannelWatch = &sound;
    h.start();
    ASSERT_TRUE(sound.supported());
    using enum TvSoundMode;
    const struct {
        int32_t channel;
        uint32_t rxsubchans;
        std::vector<TvSoundMode> offered;
        TvSoundMode best;
    } cases[] = {
        {23, V4L2_TUNER_SUB_MONO, {Mono}, Mono},
        {26, V4L2_TUNER_SUB_STEREO, {Mono, Stereo}, Stereo},
        {29, V4L2_TUNER_SUB_LANG1 | V4L2_TUNER_SUB_LANG2, {Lang1, Lang2, Lang1Lang2}, Lang1},
        {1, V4L2_TUNER_SUB_MONO, {Mono}, Mono},  // R1, half a signal
    };
    const uint32_t audmodes[] = {V4L2_TUNER_MODE_MONO, V4L2_TUNER_MODE_STEREO,
                                 V4L2_TUNER_MODE_LANG1, V4L2_TUNER_MODE_LANG2,
                                 V4L2_TUNER_MODE_LANG1_LANG2};
    for (std::size_t i = 0; i < std::size(cases); ++i) h.state.ChannelTable[i] = cases[i].channel;
    h.state.ChannelCount = static_cast<int32_t>(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        SelectChannel(*h.ctx, static_cast<int32_t>(i + 1));
        while (sound.polling()) sound.poll();
        std::vector<TvSoundMode> offered;
        for (const TvSoundMode mode : kTvSoundModes)
            if (carries(sound.received(), mode)) offered.push_back(mode);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(sound.mode(), c.best);
        Node node(kVideo);
        const auto tuner = node.tuner();
        ASSERT_TRUE(tuner) << node.lastError;
        EXPECT_EQ(tuner->rxsubchans, c.rxsubchans);
        EXPECT_EQ(tuner->audmode, audmodes[static_cast<int>(c.best)]);
    }

    // The user's choice on channel 29 is set, read back, and taken again on the return to it.
    SelectChannel(*h.ctx, 3);
    sound.choose(Lang2);
    EXPECT_EQ(Node(kVideo).tuner()->audmode, V4L2_TUNER_MODE_LANG2);
    SelectChannel(*h.ctx, 2);
    EXPECT_EQ(Node(kVideo).tuner()->audmode, V4L2_TUNER_MODE_STEREO);
    SelectChannel(*h.ctx, 3);
    EXPECT_EQ(Node(kVideo).tuner()->audmode, V4L2_TUNER_MODE_LANG2);
    EXPECT_EQ(sound.mode(), Lang2);
    h.close();
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
}

// The radio node takes the frequency the display shows, in its 62.5 Hz units, and the close
// keeps it in CH.dat.
TEST_F(VividLogicTest, RadioTunesTheRadioNodeAndCloseSavesIt) {
    Harness h;
    h.state.Stored.Frequency = 10650;
    h.start();
    h.form2.clickTab(1);
    EXPECT_EQ(h.state.CurrentFrequency, 10650);
    FormKeyDown(*h.ctx, VK_RIGHT);  // 0.5 MHz up
    EXPECT_EQ(frequencyText(h.state.CurrentFrequency), "107.00");
    {
        Node radio(kRadio);
        EXPECT_EQ(radio.frequency(), std::optional<uint32_t>(107'000'000 * 2 / 125))
            << radio.lastError;
    }
    h.close();
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
    ChannelFileRecord saved;
    ChannelFileLocation where{h.folder / "config" / "CH.dat", {}};
    ASSERT_TRUE(LoadChannelFile(saved, where));
    EXPECT_EQ(saved.Frequency, 10700);
}

// Below 90 MHz the chip's step is 31.25 kHz, and its bytes alone program 80.03 MHz: the node
// takes the frequency the display shows.
TEST_F(VividLogicTest, TheRadioNodeTakesTheFrequencyShownNotTheChipsStep) {
    Harness h;
    h.state.Stored.Frequency = 8000;
    h.start();
    h.form2.clickTab(1);
    EXPECT_EQ(frequencyText(h.state.CurrentFrequency), " 80.00");
    {
        Node radio(kRadio);
        EXPECT_EQ(radio.frequency(), std::optional<uint32_t>(80'000'000 * 2 / 125))
            << radio.lastError;
    }
    h.close();
    EXPECT_EQ(h.errors.messages, std::vector<std::string>{});
}

// vivid has a station on every whole MHz whose RDS name is its frequency in kHz; a RadioText
// comes with it.
TEST_F(VividLogicTest, RdsNamesTheStationTunedAndItsRadioTextArrives) {
    using namespace std::chrono_literals;
    Harness h;
    h.state.Stored.Frequency = 9500;
    h.start();
    std::optional<StationText> last;
    ASSERT_NE(h.card->radioReceiver(), nullptr);
    h.card->radioReceiver()->setRdsListener([&](const StationText& s) { last = s; });
    h.form2.clickTab(1);
    const auto named = [&](int32_t frequency) {
        return last && last->frequency == frequency && !last->text.name.empty();
    };
    EXPECT_TRUE(h.queue.runUntil([&] { return named(9500) && !last->text.radioText.empty(); }, 5s));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text.name, "95000.0");

    TuneRadio(h.state, h.card->deviceIo(), 9600);
    EXPECT_TRUE(h.queue.runUntil([&] { return named(9600); }, 5s));
    EXPECT_EQ(last->text.name, "96000.0");
    h.close();
}

// vivid's signal peaks on every whole MHz and is gone 50 kHz off it; its band is read from
// the node. The seek's steps are the radio logic's own, not the kernel's hardware seek.
TEST_F(VividLogicTest, SeekUpFrom95_30StopsAt96_00) {
    Harness h;
    h.state.Stored.Frequency = 9530;
    h.start();
    h.form2.clickTab(1);
    RadioReceiver* radio = h.card->radioReceiver();
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->band(), (RadioBand{6400, 10800}));
    RadioSeek seek(h.state, h.card->deviceIo(), *radio, +1);
    for (int ticks = 0; ticks < 100 && seek.step(); ++ticks)
        std::this_thread::sleep_for(radio->settleTime());
    EXPECT_EQ(seek.station(), std::optional<int32_t>(9600));
    EXPECT_EQ(h.state.CurrentFrequency, 9600);
    {
        Node node(kRadio);
        EXPECT_EQ(node.frequency(), std::optional<uint32_t>(96'000'000 * 2 / 125))
            << node.lastError;
    }
    h.close();
}

}  // namespace
}  // namespace efir::vivid
