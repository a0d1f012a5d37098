/*
 * Checks how the radio page turns wheel notches and arrow keys into a frequency, held in units of
 * 10 kHz, and how that frequency is shown on the display. A tuning case starts from a fresh Radio
 * at 10660, so no case inherits the frequency of the one before. It sends a notch through MWell or
 * a key through FormKeyDown, then looks at CurrentFrequency, the display's caption or the I2C
 * writes to the chip. Captions are blanked first where the question is whether a redraw took
 * place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "radio/RadioPanel.h"
#include "radio/TuneRadio.h"
#include "support/Fakes.h"
#include "tv/CaptureGraph.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

// Values below 10000 get a leading space, as 6400 gives " 64.00", and the hundredths keep their
// zero, as 10005 gives "100.05".
TEST(LabelPaint, SixCharactersForEveryFrequency) {
    struct Case {
        int32_t frequency;
        const char* text;
    } cases[] = {{6400, " 64.00"},  {9999, " 99.99"},  {10005, "100.05"},
                 {10610, "106.10"}, {10660, "106.60"}, {80000, "800.00"}};
    Harness h;
    for (const Case& c : cases) {
        h.state.CurrentFrequency = c.frequency;
        LabelPaint(*h.ctx);
        EXPECT_EQ(h.form2.ledCaption(), c.text);
    }
}

// The Radio page in front, the chip tuned to 106.60 MHz.
struct Radio : Harness {
    Radio() {
        TVStart(*ctx);
        form2.setActivePageIndex(1);
        // TVStart has to run before this, since the handle comes from the capture filter of the
        // graph, and TuneRadio needs the handle in the state.
        state.TunerDevice = *graph->captureFilter()->ksObjectHandle();
        TuneRadio(state, card.deviceIo(), 10660);
        // Drops what the start and the first tuning logged, so a trace read later holds only the
        // effects of the tested input.
        clearTrace();
    }
};

// The step depends on x: 10000 at 5, 1000 at 20, 100 from 39 to 56, 50 from 58 to 75, 10 from 77
// to 94, and 1 at 96. A notch down at x=0 would give 660, so the result is the lower limit, 6400.
TEST(MWell, EachZoneOfTheDisplayTunesItsPlace) {
    struct Case {
        int32_t x, y, direction;
        int32_t frequency;  // after the notch
    } cases[] = {
        {5, 15, +1, 20660},
        {19, 15, +1, 10660},
        {20, 15, +1, 11660},
        {60, 15, +1, 10710},
        {77, 15, -1, 10650},
        {100, 15, +1, 10661},
        {114, 15, +1, 10660},
        {115, 15, +1, 10660},
        {116, 15, +1, 10660},
        {100, 31, +1, 10660},
        {100, 30, -1, 10659},
        {0, 0, -1, 6400},
        {-1, 15, +1, 10660},
        // The inner edges (2d .. 5d) belong to no zone; the places between them do.
        {38, 15, +1, 10660},
        {39, 15, +1, 10760},
        {56, 15, -1, 10560},
        {57, 15, +1, 10660},
        {58, 15, +1, 10710},
        {75, 15, +1, 10710},
        {76, 15, +1, 10660},
        {94, 15, +1, 10670},
        {95, 15, +1, 10660},
        {96, 15, +1, 10661},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        Radio r;
        r.form2.setLedCaption("");
        // The point lies above the display, so the notch is reported as handled but must not tune;
        // otherwise the frequency checked below would be off.
        EXPECT_TRUE(FormMouseWheelUp(*r.ctx, 0, -100));  // outside: handled all the same
        const bool inside = c.x >= 0 && c.x <= 115 && c.y >= 0 && c.y <= 30;
        MWell(*r.ctx, c.x, c.y, c.direction);
        EXPECT_EQ(r.state.CurrentFrequency, c.frequency);
        // The display is redrawn for any notch over it, tuned or not.
        EXPECT_EQ(r.form2.ledCaption(), inside ? frequencyText(c.frequency) : "");
        EXPECT_EQ(r.trace("i2c").empty(), c.frequency == 10660);
    }
}

TEST(MWell, ClampsAtTheEndsOfTheRange) {
    Radio r;
    // A step of 10000 would give 85000, past the upper limit of 80000.
    r.state.CurrentFrequency = 75000;
    MWell(*r.ctx, 5, 15, +1);
    EXPECT_EQ(r.state.CurrentFrequency, 80000);
    EXPECT_EQ(r.form2.ledCaption(), "800.00");
}

TEST(MWell, StoredFrequenciesFarOutOfRangeStepIntoTheRange) {
    // Whatever CH.dat held: the step itself must not overflow.
    struct Case {
        int32_t stored;
        uint16_t key;
        int32_t wheelDirection;
        int32_t expected;
    } cases[] = {
        {INT32_MAX, VK_RIGHT, 0, 80000}, {INT32_MAX - 3, VK_UP, 0, 80000},
        {INT32_MIN, VK_LEFT, 0, 6400},   {INT32_MIN + 3, VK_DOWN, 0, 6400},
        {INT32_MAX, 0, +1, 80000},       {INT32_MIN, 0, -1, 6400},
    };
    for (const Case& c : cases) {
        Radio r;
        // Set directly, without tuning, as a loaded value would be. A plain INT32_MAX + 50 for
        // VK_RIGHT would be signed overflow, which is undefined behaviour.
        r.state.CurrentFrequency = c.stored;
        if (c.key)
            FormKeyDown(*r.ctx, c.key);
        else
            MWell(*r.ctx, 5, 15, c.wheelDirection);  // the 100 MHz place
        EXPECT_EQ(r.state.CurrentFrequency, c.expected) << c.stored;
    }
}

TEST(MWell, OnOtherPagesTheRadioIsLeftAlone) {
    for (int page : {0, 2}) {
        Radio r;
        r.form2.setActivePageIndex(page);
        r.form2.setLedCaption("");
        EXPECT_TRUE(FormMouseWheelDown(*r.ctx, 100, 15));
        FormKeyDown(*r.ctx, VK_LEFT);
        EXPECT_EQ(r.state.CurrentFrequency, 10660);
        EXPECT_EQ(r.form2.ledCaption(), "");
        EXPECT_TRUE(r.trace().empty());
    }
}

TEST(FormKeyDown, ArrowsStepByHalfAndTwentiethOfAMegahertz) {
    struct Case {
        uint16_t key;
        int32_t frequency;
    } cases[] = {
        {VK_LEFT, 10610}, {VK_UP, 10665}, {VK_RIGHT, 10710}, {VK_DOWN, 10655}, {65, 10660}};
    for (const Case& c : cases) {
        Radio r;
        r.form2.setLedCaption("");
        FormKeyDown(*r.ctx, c.key);
        // Key 65 is no arrow: the frequency stays at 10660, yet the blanked caption is still
        // expected to be redrawn.
        EXPECT_EQ(r.state.CurrentFrequency, c.frequency) << c.key;
        EXPECT_EQ(r.form2.ledCaption(), frequencyText(c.frequency)) << c.key;
    }
}

TEST(MWell, OneNotchSendsOnlyTheDividerWhenTheBandStays) {
    Radio r;
    MWell(*r.ctx, 100, 15, +1);
    EXPECT_THAT(r.trace("i2c"), ElementsAre("i2c C2 09 2A"));
}

}  // namespace
}  // namespace efir
