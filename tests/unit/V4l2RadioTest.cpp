// The radio through the card's radio node against a scripted kernel: which node belongs to
// the card, the frequencies the chip's transactions tune, TV sound beyond the radio's band,
// failures, the end of Radio mode, and the i2c-dev fallback's probe.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/RdsEncoder.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "platform/v4l2/V4l2Radio.h"
#include "radio/IoWdm.h"
#include "radio/TuneRadio.h"
#include "support/FakeKernel.h"
#include "support/GuiQueue.h"

namespace efir::v4l2 {
namespace {

using test::FakeI2cAdapter;
using test::FakeKernel;
using test::FakeRadioNode;
using test::FakeVideoNode;

class V4l2RadioTest : public testing::Test {
  protected:
    // The card with its video node and i2c adapter; radio nodes are the test's to add.
    void SetUp() override {
        FakeVideoNode video;
        video.standards.push_back({V4L2_STD_PAL_DK, "PAL-DK"});
        video.standards.push_back({V4L2_STD_PAL_I, "PAL-I"});
        kernel->addNode(video);
        kernel->addAdapter(FakeI2cAdapter{});
    }
    void openCard(std::string i2cBus = "") {
        V4l2Options options;
        options.device = "/dev/video0";
        options.i2cBus = std::move(i2cBus);
        options.reportProblem = [this](const std::string& p) { problems.push_back(p); };
        options.later = queue.poster();
        card = std::make_unique<V4l2Card>(kernel, std::move(options));
        filter = card->bindCaptureFilter({"/dev/video0"});
        ASSERT_NE(filter, nullptr);
    }
    // What TuneRadio sends for a frequency (10 kHz units): the band pair, then the divider.
    bool tune(int32_t frequency) {
        const RadioProgram p = radioProgramFor(frequency);
        const DeviceHandle handle = GetTunerDeviceHandle(filter.get());
        const std::array<uint8_t, 2> band{p.control, p.bandSwitch};
        const std::array<uint8_t, 2> divider{static_cast<uint8_t>(p.divider >> 8),
                                             static_cast<uint8_t>(p.divider & 0xFF)};
        const bool bandOk = WriteI2C(card->deviceIo(), handle, kTunerChipAddress, band, 2);
        return WriteI2C(card->deviceIo(), handle, kTunerChipAddress, divider, 2) && bandOk;
    }
    void setStandard(v4l2_std_id standard) {
        const int fd = kernel->open("/dev/video0");
        ASSERT_EQ(kernel->ioctl(fd, VIDIOC_S_STD, &standard), 0);
        kernel->close(fd);
    }

    test::GuiQueue queue;  // outlives the card, whose RDS reader posts to it
    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    std::unique_ptr<V4l2Card> card;
    std::shared_ptr<CaptureFilter> filter;
    std::vector<std::string> problems;
};

TEST_F(V4l2RadioTest, TheCardsRadioNodeIsFoundThroughSysfsOrItsBus) {
    // Another card's radio node comes first in /dev.
    kernel->addRadio({"/dev/radio0", "PCI:0000:05:00.0", ""});
    kernel->addRadio({"/dev/radio1", "PCI:0000:03:00.0", "/dev/video0"});
    EXPECT_EQ(radioNodeFor(kernel, "/dev/video0"), "/dev/radio1");

    // Without the sysfs folder, the node reporting the capture node's bus.
    auto noSysfs = std::make_shared<FakeKernel>();
    FakeVideoNode video;
    video.sysfsEntries = {"driver", "i2c-3"};
    noSysfs->addNode(video);
    noSysfs->addRadio({"/dev/radio0", "PCI:0000:05:00.0", ""});
    noSysfs->addRadio({"/dev/radio2", "PCI:0000:03:00.0", ""});
    EXPECT_EQ(radioNodeFor(noSysfs, "/dev/video0"), "/dev/radio2");
    EXPECT_EQ(noSysfs->openDescriptors(), 0);

    // Sysfs lists the card's nodes and no radio among them: the card has none, whatever the
    // buses of other nodes say.
    auto noRadio = std::make_shared<FakeKernel>();
    noRadio->addNode(FakeVideoNode{});
    noRadio->addRadio({"/dev/radio0", "PCI:0000:03:00.0", ""});
    EXPECT_EQ(radioNodeFor(noRadio, "/dev/video0"), "");
}

TEST_F(V4l2RadioTest, ACardWithARadioNodeNeedsNoI2cBus) {
    // A capture node with no I2C adapter of its own.
    auto bare = std::make_shared<FakeKernel>();
    FakeVideoNode video;
    video.sysfsEntries = {"driver", "video4linux"};
    bare->addNode(video);
    EXPECT_THAT(chooseV4l2Device(bare, "/dev/video0", "").problems,
                testing::ElementsAre(testing::StartsWith("No I2C bus was found")));
    bare->addRadio({"/dev/radio0", "PCI:0000:03:00.0", "/dev/video0"});
    EXPECT_TRUE(chooseV4l2Device(bare, "/dev/video0", "").problems.empty());
}

struct UnitsCase {
    const char* name;
    bool lowUnits;
    int32_t frequency;  // 10 kHz units
    uint32_t expected;  // the radio tuner's units
};

void PrintTo(const UnitsCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2RadioUnitsTest : public V4l2RadioTest, public testing::WithParamInterface<UnitsCase> {};

// Below 90 MHz the chip is programmed in 31.25 kHz steps: 87.50 MHz becomes 87.53.
TEST_P(V4l2RadioUnitsTest, TheRadioNodeIsOpenedUnmutedAndTunedInItsUnits) {
    const UnitsCase& c = GetParam();
    FakeRadioNode radio;
    radio.lowTunerUnits = c.lowUnits;
    if (c.lowUnits) {
        radio.rangeLow = 1'400'000;
        radio.rangeHigh = 1'728'000;
    }
    kernel->addRadio(radio);
    openCard();
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));  // until Radio sends a frequency

    EXPECT_TRUE(tune(c.frequency));
    EXPECT_TRUE(kernel->isOpen("/dev/radio0"));
    EXPECT_FALSE(kernel->radioMuted("/dev/radio0"));
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY"),
              std::vector<std::string>{"RADIO S_FREQUENCY " + std::to_string(c.expected)});
    EXPECT_EQ(kernel->radioFrequency("/dev/radio0"), c.expected);
    // The video node is not tuned for the radio, and no i2c-dev write happens.
    EXPECT_TRUE(kernel->calls("S_FREQUENCY").empty());
    EXPECT_TRUE(kernel->i2cWrites().empty());
    EXPECT_TRUE(problems.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2RadioUnitsTest,
    testing::Values(UnitsCase{"Mhz100", false, 10000, 1600},
                    UnitsCase{"Mhz107", false, 10700, 1712},
                    UnitsCase{"Mhz99_95RoundsToTheNearestUnit", false, 9995, 1599},
                    UnitsCase{"LowUnitsMhz100", true, 10000, 1'600'000},
                    UnitsCase{"LowUnitsMhz99_95", true, 9995, 1'599'200},
                    UnitsCase{"LowUnitsBelow90MhzInTheChipsTvSteps", true, 8750, 1'400'480}),
    [](const testing::TestParamInfo<UnitsCase>& info) { return info.param.name; });

struct MeantCase {
    const char* name;
    int32_t frequency;  // 10 kHz units
    uint32_t expected;  // the radio tuner's 62.5 Hz units
};

void PrintTo(const MeantCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2RadioMeantTest : public V4l2RadioTest, public testing::WithParamInterface<MeantCase> {};

// TuneRadio says the frequency it means before its bytes: the node is tuned to it exactly, in
// every band of the chip, where the bytes alone give the chip's step (80.00 MHz as 80.03).
TEST_P(V4l2RadioMeantTest, TheNodeIsTunedToTheFrequencyTheRadioMeans) {
    const MeantCase& c = GetParam();
    FakeRadioNode radio;
    radio.lowTunerUnits = true;
    radio.rangeLow = 1'024'000;   // 64 MHz
    radio.rangeHigh = 1'728'000;  // 108 MHz
    kernel->addRadio(radio);
    openCard();
    AppState state;
    state.TunerDevice = GetTunerDeviceHandle(filter.get());
    // From a band of its own, so that the frequency's band pair goes out too.
    TuneRadio(state, card->deviceIo(), 20000);
    kernel->clearCalls();

    EXPECT_TRUE(TuneRadio(state, card->deviceIo(), c.frequency));
    const std::string expected = "RADIO S_FREQUENCY " + std::to_string(c.expected);
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY").back(), expected);
    EXPECT_EQ(kernel->radioFrequency("/dev/radio0"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2RadioMeantTest,
    testing::Values(MeantCase{"Mhz64_00", 6400, 1'024'000}, MeantCase{"Mhz77_00", 7700, 1'232'000},
                    MeantCase{"Mhz77_01", 7701, 1'232'160}, MeantCase{"Mhz80_00", 8000, 1'280'000},
                    MeantCase{"Mhz87_50", 8750, 1'400'000}, MeantCase{"Mhz89_99", 8999, 1'439'840},
                    MeantCase{"Mhz90_00", 9000, 1'440'000}, MeantCase{"Mhz90_01", 9001, 1'440'160},
                    MeantCase{"Mhz95_00", 9500, 1'520'000},
                    MeantCase{"Mhz106_60", 10660, 1'705'600},
                    MeantCase{"Mhz107_99", 10799, 1'727'840}),
    [](const testing::TestParamInfo<MeantCase>& info) { return info.param.name; });

TEST_F(V4l2RadioTest, BytesThatProgramAnotherFrequencyTuneThatOne) {
    kernel->addRadio(FakeRadioNode{});
    openCard();
    AppState state;
    state.TunerDevice = GetTunerDeviceHandle(filter.get());
    ASSERT_TRUE(TuneRadio(state, card->deviceIo(), 9500));
    // Bytes for 100.00 MHz after 95.00 was said: the chip's program wins.
    EXPECT_TRUE(tune(10000));
    EXPECT_EQ(kernel->radioFrequency("/dev/radio0"), 1600u);
}

// The bytes of a station's RDS blocks, as the node's read gives them.
std::vector<uint8_t> rdsBytes(const std::string& name, const std::string& text) {
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 2; ++round)
        for (const RdsBlock& b : rdsBlocks(0x8088, name, text))
            bytes.insert(bytes.end(), {b.lsb, b.msb, b.block});
    return bytes;
}

TEST_F(V4l2RadioTest, ANodeThatReceivesRdsTellsTheNameAndTextOfEachFrequencyTuned) {
    FakeRadioNode radio;
    radio.rds = true;
    kernel->addRadio(radio);
    openCard();
    std::vector<std::pair<int32_t, RdsText>> heard;
    card->radioReceiver()->setRdsListener(
        [&](const StationText& s) { heard.emplace_back(s.frequency, s.text); });
    AppState state;
    state.TunerDevice = GetTunerDeviceHandle(filter.get());

    // A station repeats its groups; a read the tuning overtook is dropped whole.
    const auto named = [&] { return !heard.empty() && !heard.back().second.name.empty(); };
    const auto hear = [&](const std::vector<uint8_t>& bytes) {
        for (int i = 0; i < 25 && !named(); ++i) {
            kernel->sendRds("/dev/radio0", bytes);
            queue.runUntil(named, std::chrono::milliseconds(200));
        }
        return named();
    };
    TuneRadio(state, card->deviceIo(), 9500);
    ASSERT_TRUE(hear(rdsBytes("FAKE FM", "News and music")));
    EXPECT_EQ(heard.back().first, 9500);
    EXPECT_EQ(heard.back().second, (RdsText{"FAKE FM", "News and music"}));

    // Another frequency starts from nothing: the old name is not mixed into the new one.
    heard.clear();
    TuneRadio(state, card->deviceIo(), 9600);
    ASSERT_TRUE(hear(rdsBytes("OTHER", "Talk")));
    for (const auto& [frequency, text] : heard) {
        EXPECT_EQ(frequency, 9600);
        EXPECT_NE(text.name, "FAKE FM");
        EXPECT_NE(text.radioText, "News and music");
    }
    EXPECT_EQ(heard.back().second, (RdsText{"OTHER", "Talk"}));

    // The radio node closes with Radio mode, and its reader with it.
    card->filterRemoved(*filter);
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));
}

TEST_F(V4l2RadioTest, TheI2cPathHasNoReception) {
    openCard();
    EXPECT_EQ(card->radioReceiver(), nullptr);
}

struct TvSoundCase {
    const char* name;
    v4l2_std_id standard;
    uint32_t expected;  // the video tuner's 62.5 kHz units
};

void PrintTo(const TvSoundCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2RadioTvSoundTest : public V4l2RadioTest,
                             public testing::WithParamInterface<TvSoundCase> {};

TEST_P(V4l2RadioTvSoundTest, AFrequencyBeyondTheRadiosBandTunesTheVideoNodesVisionCarrier) {
    const TvSoundCase& c = GetParam();
    kernel->addRadio(FakeRadioNode{});
    openCard();
    setStandard(c.standard);
    // 64.00 MHz lies below 87.5: the sound of a channel whose vision carrier is 64.00 MHz
    // less the standard's sound offset.
    EXPECT_TRUE(tune(6400));
    EXPECT_EQ(kernel->calls("S_FREQUENCY"),
              std::vector<std::string>{"S_FREQUENCY " + std::to_string(c.expected)});
    EXPECT_TRUE(kernel->calls("RADIO S_FREQUENCY").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, V4l2RadioTvSoundTest,
                         testing::Values(TvSoundCase{"SecamK", V4L2_STD_SECAM_K, 920},  // 57.5 MHz
                                         TvSoundCase{"PalDK", V4L2_STD_PAL_DK, 920},    // 57.5 MHz
                                         TvSoundCase{"PalBG", V4L2_STD_PAL_BG, 936},    // 58.5 MHz
                                         TvSoundCase{"PalI", V4L2_STD_PAL_I, 928},      // 58.0 MHz
                                         TvSoundCase{"NtscM", V4L2_STD_NTSC_M, 952}),   // 59.5 MHz
                         [](const testing::TestParamInfo<TvSoundCase>& info) {
                             return info.param.name;
                         });

TEST_F(V4l2RadioTest, AFailedTuningFailsTheRequestAndIsTriedAgain) {
    FakeRadioNode radio;
    radio.frequencyError = EIO;
    kernel->addRadio(radio);
    openCard();
    EXPECT_FALSE(tune(10000));
    EXPECT_FALSE(tune(10000));
    // Each later transaction that programs the frequency sends it again: the second band
    // pair (with the first divider) and the second divider.
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY"),
              std::vector<std::string>(3, "RADIO S_FREQUENCY 1600"));
    EXPECT_TRUE(kernel->i2cWrites().empty());
}

TEST_F(V4l2RadioTest, AFrequencyTheNodeDidNotTakeFailsTheRequest) {
    // The node claims a band from 62.5 MHz but silently clamps to 87.5.
    FakeRadioNode radio;
    radio.rangeLow = 1000;
    radio.takesFrom = 1400;
    kernel->addRadio(radio);
    openCard();
    EXPECT_FALSE(tune(7000));
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY"),
              std::vector<std::string>{"RADIO S_FREQUENCY 1120"});
    EXPECT_TRUE(tune(9000));
}

TEST_F(V4l2RadioTest, RadioModeEndsWhenAModeBindsTheTunerOrTheFilterLeaves) {
    kernel->addRadio(FakeRadioNode{});
    openCard();
    ASSERT_TRUE(tune(10000));
    ASSERT_TRUE(kernel->isOpen("/dev/radio0"));

    // Back to TV: the mode's start binds the tuner, and the radio node closes.
    auto tuner = card->devices().bindTuner({"/dev/video0"});
    ASSERT_NE(tuner, nullptr);
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));

    // Radio again: the same frequency is tuned afresh on a newly opened node.
    kernel->clearCalls();
    EXPECT_TRUE(tune(10000));
    EXPECT_TRUE(kernel->isOpen("/dev/radio0"));
    EXPECT_EQ(kernel->calls("RADIO S_FREQUENCY"),
              std::vector<std::string>{"RADIO S_FREQUENCY 1600"});

    // Play, or close: the filter leaves the graph.
    card->filterRemoved(*filter);
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));
}

TEST_F(V4l2RadioTest, TheCardsSoundIsUnmutedWhileItsFilterIsInTheGraph) {
    openCard();
    EXPECT_EQ(kernel->control("/dev/video0", V4L2_CID_AUDIO_MUTE), 0);
    card->filterRemoved(*filter);
    EXPECT_EQ(kernel->control("/dev/video0", V4L2_CID_AUDIO_MUTE), 1);
}

TEST_F(V4l2RadioTest, AGivenI2cBusCarriesTheRadioEvenWithARadioNode) {
    kernel->addRadio(FakeRadioNode{});
    kernel->addAdapter({"/dev/i2c-7"});
    openCard("/dev/i2c-7");
    EXPECT_TRUE(tune(10000));
    EXPECT_FALSE(kernel->isOpen("/dev/radio0"));
    EXPECT_EQ(kernel->i2cWrites().size(), 2u);
}

TEST_F(V4l2RadioTest, AnAddressHeldByTheKernelIsSaidOnceAndNotTriedAgain) {
    kernel->addAdapter({"/dev/i2c-3", 0, 0, {0x61}});
    openCard();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "The card's radio cannot be reached: the kernel's tuner driver holds the tuner "
              "chip's address on /dev/i2c-3.");
    for (int32_t f : {10000, 10010, 10020}) EXPECT_FALSE(tune(f));
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_TRUE(kernel->i2cWrites().empty());
}

TEST_F(V4l2RadioTest, AFreeAddressOrARadioNodeSaysNothingAtStart) {
    openCard();
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(tune(10000));
    EXPECT_EQ(kernel->i2cWrites().size(), 2u);

    // With a radio node the bus is not probed at all, held or not.
    auto withRadio = std::make_shared<FakeKernel>();
    withRadio->addNode(FakeVideoNode{});
    withRadio->addAdapter({"/dev/i2c-3", 0, 0, {0x61}});
    withRadio->addRadio(FakeRadioNode{});
    kernel = withRadio;
    openCard();
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace efir::v4l2
