// The simulated card's FM stations send their name and RadioText by RDS; between stations, and
// on a station without RDS, nothing comes.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "radio/TuneRadio.h"
#include "support/Fakes.h"
#include "tv/CaptureGraph.h"

namespace efir {
namespace {

struct Heard : test::Harness {
    explicit Heard(sim::SimConfig config = quietConfig()) : Harness(std::move(config)) {
        TVStart(*ctx);
        state.TunerDevice = *graph->captureFilter()->ksObjectHandle();
        card.radioReceiver()->setRdsListener(
            [this](const StationText& s) { heard.emplace_back(s.frequency, s.text); });
    }
    std::vector<std::pair<int32_t, RdsText>> heard;
};

TEST(SimRadio, EachStationSendsItsOwnNameAndRadioText) {
    Heard h;
    TuneRadio(h.state, h.card.deviceIo(), 8830);  // 31.25 kHz steps: the chip is at 88.31
    ASSERT_EQ(h.heard.size(), 1u);
    EXPECT_EQ(h.heard[0].first, 8830);
    EXPECT_EQ(h.heard[0].second,
              (RdsText{"RETRO FM", "The best of the eighties and nineties on Retro FM 88.3"}));

    TuneRadio(h.state, h.card.deviceIo(), 9500);  // no station
    TuneRadio(h.state, h.card.deviceIo(), 10660);
    ASSERT_EQ(h.heard.size(), 2u);
    EXPECT_EQ(h.heard[1].first, 10660);
    EXPECT_EQ(h.heard[1].second.name, "RECORD");
}

TEST(SimRadio, AStationWithoutRdsSendsNothing) {
    sim::SimConfig config = test::Harness::quietConfig();
    config.fmStations = {{10000, "Тишина"}};
    Heard h(config);
    TuneRadio(h.state, h.card.deviceIo(), 10000);
    EXPECT_TRUE(h.heard.empty());
}

}  // namespace
}  // namespace efir
