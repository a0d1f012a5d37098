// Radio mode of the whole logic over a V4L2 card with a radio node: the frequency shown is
// the one the radio node tunes, and TV and close let it go.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "platform/GraphComponent.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "radio/TuneRadio.h"
#include "support/FakeKernel.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/V4l2Harness.h"
#include "tv/Channels.h"

namespace efir::v4l2 {
namespace {

using test::FakeKernel;

class V4l2RadioLogicTest : public testing::Test, public test::V4l2Harness {
  protected:
    V4l2RadioLogicTest() {
        kernel->addNode({});
        kernel->addAdapter({});
        kernel->addRadio({});
        build(kernel, "/dev/video0",
              [this](std::chrono::milliseconds time) { kernel->advance(time); });
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
};

TEST_F(V4l2RadioLogicTest, RadioTunesTheRadioNodeAndTvTakesTheCardBack) {
    runHandler(errors, [&] { Form1Create(*ctx); });
    runHandler(errors, [&] { Form2Create(*ctx); });
    state.ChannelTable[0] = 21;
    state.ChannelCount = 1;
    SelectChannel(*ctx, 1);
    kernel->clearCalls();

    state.Stored.Frequency = 10660;
    form2.clickTab(TuneModeRadio);
    EXPECT_EQ(state.CurrentFrequency, 10660);
    EXPECT_TRUE(kernel->isOpen("/dev/radio0"));
    EXPECT_FALSE(kernel->radioMuted("/dev/radio0"));
    // 106.60 MHz in 62.5 kHz units, to the nearest.
    EXPECT_EQ(kernel->radioFrequency("/dev/radio0"), 1706u);
    // The first of Radio's tunings, 64.00 MHz, is below the radio's band: the TV sound of a
    // channel at 57.50 MHz under SECAM K.
    ASSERT_FALSE(kernel->calls("S_FREQUENCY").empty());
    EXPECT_EQ(kernel->calls("S_FREQUENCY").front(), "S_FREQUENCY 920");
    EXPECT_TRUE(kernel->i2cWrites().empty());

    // A wheel notch up by 0.5 MHz.
    kernel->clearCalls();
    ASSERT_TRUE(TuneRadio(state, card->deviceIo(), 10710));
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY"),
              std::vector<std::string>{"RADIO S_FREQUENCY 1714"});

    kernel->clearCalls();
    form2.clickTab(TuneModeTV);
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));
    EXPECT_EQ(kernel->calls("S_FREQUENCY"), std::vector<std::string>{"S_FREQUENCY 7540"});

    runHandler(errors, [&] { Form2Close(*ctx); });
    queue.runPending();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(kernel->openDescriptors(), 0);
    EXPECT_EQ(kernel->control("/dev/video0", V4L2_CID_AUDIO_MUTE), 1);
}

}  // namespace
}  // namespace efir::v4l2
