// The TV tuner of the V4L2 backend against a scripted kernel: channel numbers to frequencies
// in the tuner's units, the tuner input, and AutoTune on the reported signal.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Card.h"
#include "state/AppState.h"
#include "support/FakeKernel.h"
#include "tv/TvSound.h"

namespace efir::v4l2 {
namespace {

using test::FakeKernel;
using test::FakeVideoNode;

// Each test describes one fake video node, and bind builds the card over it and returns the card's
// tuner, or null. What the tuner did is then read back from the kernel's call log. The kernel is
// declared first, so it outlives the card that uses it.
class V4l2TunerTest : public testing::Test {
  protected:
    std::shared_ptr<TvTuner> bind(FakeVideoNode node = {}) {
        kernel->addNode(std::move(node));
        V4l2Options options;
        // Stands in for a real wait: the time is recorded and the fake kernel's clock moves on by
        // the same amount. Without the advance the kernel's time would stand still during
        // AutoTune's wait, and a signal that needs time to settle would not show.
        options.sleep = [this](std::chrono::milliseconds time) {
            sleeps.push_back(time);
            kernel->advance(time);
        };
        card = std::make_unique<V4l2Card>(kernel, std::move(options));
        return card->devices().bindTuner({"/dev/video0"});
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    std::vector<std::chrono::milliseconds> sleeps;
    std::unique_ptr<V4l2Card> card;
};

struct FrequencyCase {
    int32_t channel;
    bool lowUnits;
    // The exact S_FREQUENCY calls expected, in order; an empty list means the number must not
    // reach the tuner at all.
    std::vector<std::string> calls;
};

void PrintTo(const FrequencyCase& c, std::ostream* os) {
    *os << "channel " << c.channel << (c.lowUnits ? " in 62.5 Hz units" : "");
}

class V4l2FrequencyTest : public V4l2TunerTest,
                          public testing::WithParamInterface<FrequencyCase> {};

TEST_P(V4l2FrequencyTest, AChannelIsTunedToItsVisionCarrierInTheTunersUnits) {
    FakeVideoNode node;
    node.lowTunerUnits = GetParam().lowUnits;
    auto tuner = bind(node);
    ASSERT_NE(tuner, nullptr);
    tuner->putChannel(GetParam().channel, 0, 0);
    EXPECT_EQ(kernel->calls("S_FREQUENCY"), GetParam().calls);
}

// A carrier in MHz times 16 gives 62.5 kHz units: 471.25 * 16 = 7540. A tuner in 62.5 Hz units
// takes a thousand times that, 7540000. Numbers 0 and 70 lie just outside the channel range, while
// 13 lies in the gap between R12 and 21.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2FrequencyTest,
    testing::Values(FrequencyCase{1, false, {"S_FREQUENCY 796"}},     // R1, 49.75 MHz
                    FrequencyCase{12, false, {"S_FREQUENCY 3572"}},   // R12, 223.25 MHz
                    FrequencyCase{21, false, {"S_FREQUENCY 7540"}},   // 471.25 MHz
                    FrequencyCase{69, false, {"S_FREQUENCY 13684"}},  // 855.25 MHz
                    FrequencyCase{1, true, {"S_FREQUENCY 796000"}},   // 62.5 Hz units
                    FrequencyCase{21, true, {"S_FREQUENCY 7540000"}},
                    FrequencyCase{13, false, {}},  // in the range, but no channel
                    FrequencyCase{0, false, {}}, FrequencyCase{70, false, {}}));

TEST_F(V4l2TunerTest, AutoTuneFindsAChannelOnlyOnceItsSignalHasSettled) {
    FakeVideoNode node;
    node.stations = {796, 7540};  // R1 and 21
    auto tuner = bind(node);
    ASSERT_NE(tuner, nullptr);
    // A channel with a station comes before an empty one in each pair, so a result left over from
    // the previous tuning would be caught at 22 and at 2.
    const std::vector<std::pair<int32_t, int32_t>> cases{{21, 1}, {22, 0}, {1, 1}, {2, 0}};
    for (const auto& [channel, expected] : cases) {
        // Starts at neither possible answer, so a call that leaves the result unwritten fails the
        // check.
        int32_t found = -1;
        tuner->autoTune(channel, found);
        EXPECT_EQ(found, expected) << channel;
    }
    // One settling wait for each of the four tunings, whether or not a station was found.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(4, kSettleTime));
    EXPECT_EQ(kernel->calls("S_FREQUENCY"),
              (std::vector<std::string>{"S_FREQUENCY 7540", "S_FREQUENCY 7668", "S_FREQUENCY 796",
                                        "S_FREQUENCY 948"}));

    // A number that names no channel is not tuned and not waited for.
    int32_t found = -1;
    // The result is still written, as 0, and both logs stay at the four entries of the loop above.
    tuner->autoTune(15, found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(sleeps.size(), 4u);
    EXPECT_EQ(kernel->calls("S_FREQUENCY").size(), 4u);
}

TEST_F(V4l2TunerTest, TheRangeIsTheChannelPlans) {
    auto tuner = bind();
    ASSERT_NE(tuner, nullptr);
    int32_t lowest = 0, highest = 0;
    // The limits are only the outer ends: numbers such as 13 and 15 lie between them and name no
    // channel.
    tuner->channelMinMax(lowest, highest);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 69);
}

TEST_F(V4l2TunerTest, TheAntennaInputSelectsTheVideoInputOfTuner0) {
    FakeVideoNode node;
    // The tuner input stands third, so its index is 2; picking the first input, or using the
    // tuner's number as the index, would select Composite1.
    node.inputs = {{"Composite1"}, {"S-Video"}, {"Television", V4L2_INPUT_TYPE_TUNER, 1, 0}};
    auto tuner = bind(node);
    ASSERT_NE(tuner, nullptr);
    // The two refused requests go first, while the log is still empty, so that the one S_INPUT
    // below can only come from the valid request.
    tuner->putInputType(1, kTunerInputAntenna);  // no such tuner input
    tuner->putInputType(0, 7);                   // no such input type
    EXPECT_TRUE(kernel->calls("S_INPUT").empty());
    tuner->putInputType(0, kTunerInputAntenna);
    EXPECT_EQ(kernel->calls("S_INPUT"), std::vector<std::string>{"S_INPUT 2"});
    EXPECT_EQ(kernel->input("/dev/video0"), 2);
}

// The sound follows rxsubchans, which the tuner reports only once it has locked: the reads
// after the tune find it and set the mode with S_TUNER, read back with G_TUNER.
TEST_F(V4l2TunerTest, TheSoundModeFollowsTheChannelsSubchannelsReportedLate) {
    FakeVideoNode node;
    // Subchannels are keyed by frequency in the tuner's units, so 7540 is channel 21 and 796 is
    // channel 1.
    node.sound = {{7540, V4L2_TUNER_SUB_LANG1 | V4L2_TUNER_SUB_LANG2},  // 21
                  {796, V4L2_TUNER_SUB_MONO | V4L2_TUNER_SUB_STEREO}};  // R1
    AppState state;
    state.TvTuner = bind(node);
    ASSERT_NE(state.TvTuner, nullptr);
    TvSound sound(state);
    ASSERT_TRUE(sound.supported());

    // The channel is put before the sound is told of it, because the sound reads whatever the
    // tuner is receiving at that moment.
    state.TvTuner->putChannel(21, 0, 0);
    sound.channelTuned(21);
    EXPECT_EQ(sound.received(), TvSubchannels{});  // not locked yet: nothing is set
    EXPECT_TRUE(kernel->calls("S_TUNER").empty());
    EXPECT_EQ(sound.mode(), TvSoundMode::Mono);  // the tuner's own until then
    kernel->advance(FakeKernel::kLockTime);
    // The first read after the lock finds two languages and no stereo, so Lang1 is set without
    // anyone choosing it.
    sound.poll();
    EXPECT_EQ(sound.received(), (TvSubchannels{.lang1 = true, .lang2 = true}));
    EXPECT_EQ(kernel->calls("S_TUNER"),
              std::vector<std::string>{"S_TUNER audmode " + std::to_string(V4L2_TUNER_MODE_LANG1)});
    EXPECT_EQ(sound.mode(), TvSoundMode::Lang1);

    sound.choose(TvSoundMode::Lang1Lang2);
    EXPECT_EQ(kernel->audmode("/dev/video0"), V4L2_TUNER_MODE_LANG1_LANG2);
    EXPECT_EQ(sound.mode(), TvSoundMode::Lang1Lang2);
    while (sound.polling()) sound.poll();
    // The two calls are the automatic Lang1 and the chosen Lang1Lang2; the remaining polls find
    // the same subchannels and must not undo the choice.
    EXPECT_EQ(kernel->calls("S_TUNER").size(), 2u);  // nothing more while the sound stays

    kernel->clearCalls();
    state.TvTuner->putChannel(1, 0, 0);
    // The choice made on channel 21 does not carry over: channel 1 offers mono and stereo, and
    // stereo is picked afresh.
    sound.channelTuned(1);
    kernel->advance(FakeKernel::kLockTime);
    sound.poll();
    EXPECT_EQ(
        kernel->calls("S_TUNER"),
        std::vector<std::string>{"S_TUNER audmode " + std::to_string(V4L2_TUNER_MODE_STEREO)});
    EXPECT_EQ(sound.mode(), TvSoundMode::Stereo);
    state.TvTuner.reset();
}

TEST_F(V4l2TunerTest, ATunerThatReceivesOnlyMonoHasNoSoundModes) {
    FakeVideoNode node;
    node.soundCapability = 0;
    auto tuner = bind(node);
    ASSERT_NE(tuner, nullptr);
    // Null is how a tuner says it has no sound modes, so callers must test the pointer before
    // using it.
    EXPECT_EQ(tuner->soundModes(), nullptr);
}

TEST_F(V4l2TunerTest, ANodeWithoutATunerBindsNone) {
    FakeVideoNode node;
    // The capabilities leave out V4L2_CAP_TUNER. The card itself is still built; only the binding
    // gives null, and it leaves no descriptor open behind it.
    node.caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    EXPECT_EQ(bind(node), nullptr);
    EXPECT_EQ(kernel->openDescriptors(), 0);
}

}  // namespace
}  // namespace efir::v4l2
