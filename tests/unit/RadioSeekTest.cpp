// Seek and "Найти все станции" over the simulated card's FM stations (66.80, 70.10, 88.30,
// 101.70 and 106.60 MHz; its band 64 to 108 MHz): the first station up or down, wrapping at
// the band's ends, a full turn with nothing, and every station of the band in order.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "radio/RadioSeek.h"
#include "radio/StationScan.h"
#include "radio/TuneRadio.h"
#include "support/Fakes.h"
#include "tv/CaptureGraph.h"

namespace efir {
namespace {

struct OnRadio : test::Harness {
    explicit OnRadio(sim::SimConfig config = quietConfig()) : Harness(std::move(config)) {
        TVStart(*ctx);
        state.TunerDevice = *graph->captureFilter()->ksObjectHandle();
    }
    // Runs a seek from the frequency to its end; the ticks it took.
    int seek(int32_t from, int direction) {
        TuneRadio(state, card.deviceIo(), from);
        RadioSeek seek(state, card.deviceIo(), *card.radioReceiver(), direction);
        int ticks = 1;
        while (seek.step()) ++ticks;
        found = seek.station();
        return ticks;
    }
    std::optional<int32_t> found;
};

struct SeekCase {
    const char* name;
    int32_t from;
    int direction;
    int32_t station;
};

void PrintTo(const SeekCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioSeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(RadioSeekTest, StopsOnTheFirstStationAtItsPeak) {
    const SeekCase& c = GetParam();
    OnRadio radio;
    radio.seek(c.from, c.direction);
    EXPECT_EQ(radio.found, std::optional<int32_t>(c.station));
    // Tuned as the arrow keys tune: CurrentFrequency, and the chip on the station.
    EXPECT_EQ(radio.state.CurrentFrequency, c.station);
    EXPECT_GE(radio.card.radioReceiver()->signal().value_or(0), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioSeekTest,
    testing::Values(SeekCase{"UpFrom101_90", 10190, +1, 10660},
                    SeekCase{"DownFrom100_00", 10000, -1, 8830},
                    SeekCase{"UpFromAStationToTheNext", 8830, +1, 10170},
                    SeekCase{"DownFromAStationToTheNext", 8830, -1, 7010},
                    SeekCase{"UpWrapsAtTheTop", 10700, +1, 6680},
                    SeekCase{"DownWrapsAtTheBottom", 6600, -1, 10660},
                    // 31.25 kHz chip steps below 90 MHz, off the 50 kHz grid of the seek.
                    SeekCase{"UpFromOffTheGrid", 8712, +1, 8832}),
    [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

TEST(RadioSeek, AFullTurnWithNothingEndsWhereItStarted) {
    sim::SimConfig config = test::Harness::quietConfig();
    config.fmStations.clear();
    OnRadio radio(config);
    const int ticks = radio.seek(9000, +1);
    EXPECT_EQ(radio.found, std::nullopt);
    EXPECT_EQ(radio.state.CurrentFrequency, 9000);
    // One tick per 50 kHz of the band, once round.
    EXPECT_EQ(ticks, (10800 - 6400) / 5 + 1);
}

// From wherever the radio is: the middle of the band, either end, a station.
class StationScanTest : public testing::TestWithParam<int32_t> {};

TEST_P(StationScanTest, FindsEveryStationOfTheBandInOrderAndEndsWhereItStarted) {
    const int32_t start = GetParam();
    OnRadio radio;
    TuneRadio(radio.state, radio.card.deviceIo(), start);
    StationScan scan(radio.state, radio.card.deviceIo(), *radio.card.radioReceiver());
    std::vector<int32_t> stations;
    int lastPercent = 0;
    for (int ticks = 0; ticks < 2000; ++ticks) {
        const StationScan::Tick tick = scan.step();
        if (tick == StationScan::Tick::Over) break;
        EXPECT_GE(scan.percent(), lastPercent);
        lastPercent = scan.percent();
        if (tick == StationScan::Tick::Found) {
            stations.push_back(scan.station());
            // The station is tuned while the caller waits for its name.
            EXPECT_EQ(radio.state.CurrentFrequency, scan.station());
        }
    }
    EXPECT_EQ(stations, (std::vector<int32_t>{6680, 7010, 8830, 10170, 10660}));
    EXPECT_EQ(radio.state.CurrentFrequency, start);
    EXPECT_EQ(scan.step(), StationScan::Tick::Over);
}

INSTANTIATE_TEST_SUITE_P(From, StationScanTest, testing::Values(9500, 6400, 10800, 8830));

}  // namespace
}  // namespace efir
