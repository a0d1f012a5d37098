// The whole logic over the V4L2 backend and a scripted kernel, for each card's driver:
// start-up, channels, the scan, the radio, close; and a chosen card that is not there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "platform/GraphComponent.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "radio/TuneRadio.h"
#include "support/FakeCards.h"
#include "support/FakeKernel.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/V4l2Harness.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"

namespace efir::v4l2 {
namespace {

using test::FakeCard;
using test::FakeKernel;
using test::I2cWrite;

// The logic over a V4L2 card on the scripted kernel, chosen as efir chooses it at start.
class V4l2LogicTest : public testing::Test, public test::V4l2Harness {
  protected:
    explicit V4l2LogicTest(std::string device = "/dev/video0",
                           const FakeCard& fake = test::bttvCard()) {
        addCard(*kernel, fake);
        build(kernel, device, [this](std::chrono::milliseconds time) { kernel->advance(time); });
    }

    // The first byte of the frame the window shows; 0 when none.
    uint8_t shownFill() {
        const auto frame = window.lastFrame();
        if (!frame) return 0;
        const auto held = frame->hold();
        return frame->bytes()[0];
    }

    bool frameShown(int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frame = window.lastFrame();
            if (frame && frame->width == width && frame->height == height) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
};

struct CardCase {
    FakeCard card;
    std::vector<std::string> startUp;  // the kernel calls of the start-up
    bool radioReached;                 // the tuner's address is free
    // The settings sent on the return to TV: the tuner's sound routed and the channel tuned.
    std::vector<std::string> returnToTv = {"S_AUDIO 0", "S_FREQUENCY 796"};
};

void PrintTo(const CardCase& c, std::ostream* os) {
    *os << c.card.name;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class V4l2CardTest : public V4l2LogicTest, public testing::WithParamInterface<CardCase> {
  protected:
    V4l2CardTest() : V4l2LogicTest("/dev/video0", GetParam().card) {}
};

TEST_P(V4l2CardTest, RunsTheCardFromStartToClose) {
    testing::internal::CaptureStderr();
    start();
    const std::string refusals = testing::internal::GetCapturedStderr();
    // Only a tuner address the kernel holds is said, once, at the start.
    if (GetParam().radioReached) {
        EXPECT_TRUE(errors.messages.empty());
    } else {
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_THAT(errors.messages[0],
                    testing::StartsWith("The card's radio cannot be reached: the kernel's tuner "
                                        "driver holds"));
    }
    errors.messages.clear();
    // The panel applies the size and runs the graph, then sets up the tuner: the tuner's input
    // and SECAM K where the card has others, the size again where the standard changed it. The
    // stream starts once the creation has returned, so nothing has to stop it for those.
    // Channel position 0 names no channel.
    EXPECT_EQ(kernel->calls(), GetParam().startUp);
    EXPECT_EQ(refusals, "");
    EXPECT_EQ(kernel->standard("/dev/video0"), V4L2_STD_SECAM_K);
    EXPECT_EQ(kernel->input("/dev/video0"), 0);
    EXPECT_EQ(kernel->format("/dev/video0").height, 576u);
    // A frame captured after the set-up (one begun before a new standard is not shown).
    kernel->advance(std::chrono::milliseconds(40));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x80));
    EXPECT_TRUE(frameShown(704, 576));

    // A channel button: the graph stops, the tuner tunes, the graph runs again; the stream
    // runs on throughout.
    state.ChannelTable[0] = 21;
    state.ChannelCount = 1;
    kernel->clearCalls();
    SelectChannel(*ctx, 1);
    EXPECT_EQ(kernel->calls(), std::vector<std::string>{"S_FREQUENCY 7540"});

    // The scan finds the stations on the signal the tuner reports, and tunes the first.
    ScanChannels(*ctx, nullptr);
    EXPECT_EQ(std::vector<int32_t>(state.ChannelTable.begin(), state.ChannelTable.begin() + 4),
              (std::vector<int32_t>{1, 21, 33, 0}));
    EXPECT_EQ(state.ChannelCount, 3);
    EXPECT_EQ(kernel->calls("S_FREQUENCY").back(), "S_FREQUENCY 796");

    // The radio: two tunings in other bands, then the stored frequency, on the card's bus.
    state.Stored.Frequency = 10660;
    form2.clickTab(1);
    const std::vector<I2cWrite> radio{
        {"/dev/i2c-3", 0x61, {0x8C, 0xA7}}, {"/dev/i2c-3", 0x61, {0x05, 0xD6}},
        {"/dev/i2c-3", 0x61, {0x8A, 0xA0}}, {"/dev/i2c-3", 0x61, {0x11, 0xCF}},
        {"/dev/i2c-3", 0x61, {0x8C, 0xA7}}, {"/dev/i2c-3", 0x61, {0x09, 0x2A}}};
    EXPECT_EQ(kernel->i2cWrites(), GetParam().radioReached ? radio : std::vector<I2cWrite>{});
    EXPECT_EQ(state.CurrentFrequency, 10660);
    EXPECT_TRUE(kernel->streaming("/dev/video0"));  // the graph runs on, unseen

    // Back to TV the panel applies the size and the tuner is set up again: all as it was.
    kernel->clearCalls();
    form2.clickTab(0);
    EXPECT_EQ(kernel->calls("S"), GetParam().returnToTv);
    EXPECT_TRUE(kernel->calls("STREAM").empty());

    errors.messages.clear();
    runHandler(errors, [&] { Form2Close(*ctx); });
    queue.runPending();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_FALSE(kernel->streaming("/dev/video0"));
    EXPECT_EQ(kernel->liveMappings(), 0);
    EXPECT_EQ(kernel->openDescriptors(), 0);
}

// The buffers and the stream, once, after every setting the start-up makes.
const std::vector<std::string> kStreams{"REQBUFS 4", "STREAMON"};
const std::vector<std::string> kRunning =
    std::vector<std::string>{"S_AUDIO 0", "S_FMT 704x576 YUYV"} + kStreams;
// Input 0 current and carrying standards: SECAM K is set before the stream starts.
const std::vector<std::string> kPlainStartUp =
    std::vector<std::string>{"S_AUDIO 0", "S_FMT 704x576 YUYV", "S_STD 100000"} + kStreams;

// vivid as an earlier run left it: on its TV input in SECAM K.
FakeCard vividSetUp() {
    FakeCard card = test::vividCard();
    card.name = "vivid set up";
    card.video.powerOnInput = 0;
    card.video.powerOnStandard = V4L2_STD_SECAM_K;
    return card;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, V4l2CardTest,
    testing::Values(
        CardCase{test::bttvCard(), kPlainStartUp, true},
        CardCase{test::saa7134Card(), kPlainStartUp, true},
        // Powered on in NTSC on the composite input: 480 lines until SECAM K is set on the
        // tuner's input, then the size again. No audio inputs to route.
        CardCase{test::cx88Card(),
                 std::vector<std::string>{"S_FMT 704x480 YUYV", "S_INPUT 0", "S_STD 100000",
                                          "S_FMT 704x576 YUYV"} +
                     kStreams,
                 true,
                 {"S_FREQUENCY 796"}},
        // A webcam input current, which takes no standard: the tuner's input is selected first.
        CardCase{test::vividCard(),
                 std::vector<std::string>{"S_AUDIO 0", "S_FMT 704x576 YUYV", "S_INPUT 0",
                                          "S_STD 100000"} +
                     kStreams,
                 true},
        CardCase{vividSetUp(), kRunning, true},
        CardCase{test::heldTunerCard(), kPlainStartUp, false}),
    [](const testing::TestParamInfo<CardCase>& info) {
        std::string name;
        for (char c : info.param.card.name)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// "a" stops the graph, tunes the next channel and runs the graph; the stream runs on. One frame
// every 40 ms: the first ends 10 ms after the tune, so its capture began before it.
TEST_F(V4l2LogicTest, AChannelChangeShowsTheFirstFrameCapturedAfterTheTune) {
    start();
    state.ChannelTable[0] = 21;
    state.ChannelTable[1] = 33;
    state.ChannelCount = 2;
    state.CurrentChannel = 1;
    kernel->advance(std::chrono::milliseconds(40));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x10));
    ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
    ASSERT_EQ(shownFill(), 0x10);

    kernel->clearCalls();
    kernel->advance(std::chrono::milliseconds(40));
    Window1KeyPress(*ctx, 'a');
    EXPECT_EQ(kernel->calls(), std::vector<std::string>{"S_FREQUENCY 9076"});
    const struct {
        int after;            // ms from the tune to the frame's end
        uint32_t lostBefore;  // frames the driver lost before it
        uint8_t fill;
        uint8_t shown;  // what the window shows then
    } frames[] = {
        {10, 0, 0x20, 0x10}, {50, 2, 0x30, 0x30}, {90, 0, 0x40, 0x40}, {130, 1, 0x50, 0x50}};
    int at = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.after);
        kernel->advance(std::chrono::milliseconds(f.after - at));
        at = f.after;
        kernel->dropFrames("/dev/video0", f.lostBefore);
        ASSERT_TRUE(kernel->deliverFrame("/dev/video0", f.fill));
        ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
        EXPECT_EQ(shownFill(), f.shown);
    }

    // The frames lost around the tune are no drops; the one lost later is.
    FilterProperty1Click(*ctx);
    ASSERT_GE(form2.sheetPages.size(), 2u);
    ASSERT_EQ(form2.sheetPages[1].title, "Video Decoder");
    EXPECT_EQ(form2.sheetPages[1].rows.back(),
              (std::pair<std::string, std::string>{"Dropped frames", "1"}));
}

TEST_F(V4l2LogicTest, TuneRadioRightAfterStartSendsTheBandPairAndTheDivider) {
    start();
    ASSERT_NE(state.TunerDevice, 0u);
    EXPECT_TRUE(TuneRadio(state, card->deviceIo(), 10660));
    EXPECT_EQ(kernel->i2cWrites(), (std::vector<I2cWrite>{{"/dev/i2c-3", 0x61, {0x8C, 0xA7}},
                                                          {"/dev/i2c-3", 0x61, {0x09, 0x2A}}}));
}

class V4l2MissingCardTest : public V4l2LogicTest {
  protected:
    V4l2MissingCardTest() : V4l2LogicTest("/dev/video9") {}
};

TEST_F(V4l2MissingCardTest, NothingIsFoundInItsPlaceAndTheStartGoesOn) {
    EXPECT_EQ(choice.problems,
              std::vector<std::string>{"Cannot open /dev/video9: No such file or directory"});
    start();
    // The other card on the machine is neither captured from nor tuned.
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Interface not supported."});
    EXPECT_EQ(state.TvTuner, nullptr);
    EXPECT_TRUE(kernel->calls().empty());
    EXPECT_TRUE(form2.modeSwitchAttached());
    EXPECT_EQ(kernel->openDescriptors(), 0);
}

}  // namespace
}  // namespace efir::v4l2
