/*
 * Checks how the picture settings are limited, held, stored and restored. The first tests drive
 * ColorControlModel over a recording fake; the later ones start the whole program and go through
 * its handlers. There a value travels from state.Stored or a slider into window.color, and from
 * there to window.applied while the display is set up. Mode switches and SavReg carry it back into
 * state.Stored, so the order of capture, release and restore decides which value survives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ModeSwitch.h"
#include "controls/ColorControlModel.h"
#include "controls/Picture.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

// A single inEffect serves both directions: what apply writes is what the next read returns, and a
// test can preset it as the display's earlier state.
class RecordingHardware : public ColorHardware {
  public:
    bool read(ColorValues& values) override {
        // A failed read leaves the caller's values untouched, so fallback values have to come from
        // the model.
        if (failReads) return false;
        values = inEffect;
        return true;
    }
    void apply(const ColorValues& values) override {
        inEffect = values;
        ++applies;
    }
    ColorValues inEffect;
    bool failReads = false;
    int applies = 0;
};

TEST(ColorControl, RangesAndTheirMessages) {
    struct Case {
        const char* property;
        void (ColorControl::*set)(int32_t);
        int32_t (ColorControl::*get)();
        int32_t low, high;
        const char* range;
    } cases[] = {
        {"Brightness", &ColorControl::setBrightness, &ColorControl::brightness, 0, 10000,
         "0 -> 10.000"},
        {"Contrast", &ColorControl::setContrast, &ColorControl::contrast, 0, 20000, "0 -> 20.000"},
        {"Saturation", &ColorControl::setSaturation, &ColorControl::saturation, 0, 20000,
         "0 -> 20.000"},
        {"Hue", &ColorControl::setHue, &ColorControl::hue, -180, 180, "-180 -> 180"},
        {"Gamma", &ColorControl::setGamma, &ColorControl::gamma, 1, 500, "1 -> 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        // New hardware and a new control for each row keep one property's value from influencing
        // the next.
        RecordingHardware hardware;
        ColorControlModel control(hardware);
        // The high limit comes last on purpose: it is the value the control must still hold after
        // both rejections below.
        for (int32_t accepted : {c.low, c.high}) {
            (control.*c.set)(accepted);
            EXPECT_EQ((control.*c.get)(), accepted);
        }
        // One step outside each limit, for example -181 and 181 for hue.
        for (int32_t rejected : {c.low - 1, c.high + 1}) {
            try {
                (control.*c.set)(rejected);
                ADD_FAILURE() << rejected << " was accepted";
            } catch (const EColorRangeError& e) {
                EXPECT_EQ(std::string(e.what()), "Value " + std::to_string(rejected) +
                                                     " out of range. Value must bee between " +
                                                     c.range);
            }
            EXPECT_EQ((control.*c.get)(), c.high);  // unchanged
        }
    }
}

TEST(ColorControl, HeldUntilTheDisplayIsSetUpAndRestoredWhenItGoes) {
    RecordingHardware hardware;
    hardware.inEffect.brightness = 1234;  // what the display had before us
    ColorControlModel control(hardware);
    control.setBrightness(5000);
    EXPECT_EQ(hardware.applies, 0);  // held

    // Setting up has to read the 1234 before it writes the held 5000, or there would be nothing to
    // restore later.
    control.displaySetUp();
    EXPECT_EQ(hardware.inEffect.brightness, 5000);
    control.setContrast(15000);
    EXPECT_EQ(hardware.inEffect.contrast, 15000);  // at once while set up

    control.displayTornDown();
    EXPECT_EQ(hardware.inEffect.brightness, 1234);
    EXPECT_EQ(control.brightness(), 1234);  // the user's values are gone
    // The 15000 is dropped as well; contrast returns to the 10000 the display had before setup.
    EXPECT_EQ(control.contrast(), 10000);
}

TEST(ColorControl, AFailedHardwareReadFallsBackToTheInitialValues) {
    RecordingHardware hardware;
    ColorControlModel control(hardware);
    control.displaySetUp();
    control.setBrightness(4000);
    control.setGamma(200);
    // With the display set up the getters ask the hardware, so the 4000 and 200 just applied do
    // not show once reading fails.
    hardware.failReads = true;
    EXPECT_EQ(control.brightness(), 750);
    EXPECT_EQ(control.gamma(), 1);
    EXPECT_EQ(control.saturation(), 10000);
}

// A started program with its display path set up.
struct Picture : Harness {
    Picture() {
        start();
        clearTrace();
    }
};

// Gamma is written last, so the four earlier values are already in place when its 0 is refused,
// and they are not rolled back.
TEST(SetReg, StopsAtTheFirstRejectedValue) {
    Picture p;
    p.state.Stored.Brightness = 100;
    p.state.Stored.Contrast = 200;
    p.state.Stored.Hue = 30;
    p.state.Stored.Saturation = 400;
    p.state.Stored.Gamma = 0;
    EXPECT_FALSE(runHandler(p.errors, [&] { SetReg(*p.ctx); }));
    EXPECT_THAT(p.errors.messages,
                ElementsAre("Value 0 out of range. Value must bee between 1 -> 500."));
    EXPECT_EQ(p.window.color.brightness(), 100);
    EXPECT_EQ(p.window.color.contrast(), 200);
    EXPECT_EQ(p.window.color.hue(), 30);
    EXPECT_EQ(p.window.color.saturation(), 400);
    EXPECT_EQ(p.window.color.gamma(), 1);
    EXPECT_EQ(p.window.applied.saturation, 400);  // reached the picture
}

TEST(TrackPos, FiresOnlyForSlidersWhosePositionChanges) {
    Picture p;
    // Starting the program may already have moved the sliders, so the counts begin again from
    // zero. TrackBar n sits at index n - 1.
    for (int n = 1; n <= 5; ++n) p.form2.sliders[n - 1]->changes = 0;
    p.state.Stored.Brightness = 750;    // where TrackBar1 already is
    p.state.Stored.Contrast = 25000;    // clamped to 20000
    p.state.Stored.Gamma = 1;           // unchanged
    p.state.Stored.Hue = -200;          // clamped to -180
    p.state.Stored.Saturation = 10000;  // unchanged
    TrackPos(*p.ctx);
    // Slider order is brightness, contrast, gamma, hue, saturation; only contrast and hue end at a
    // new position.
    const int changes[] = {0, 1, 0, 1, 0};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(p.form2.sliders[n - 1]->changes, changes[n - 1]) << n;
    // The control receives the slider's clamped position through its change handler, so 25000
    // raises no range error.
    EXPECT_EQ(p.window.color.contrast(), 20000);
    EXPECT_EQ(p.window.color.hue(), -180);
}

TEST(TrackBarChange, EachSliderSetsItsProperty) {
    Picture p;
    struct Case {
        int trackBar;
        int32_t position;
        int32_t ColorValues::*member;
    } cases[] = {{1, 9000, &ColorValues::brightness},
                 {2, 300, &ColorValues::contrast},
                 {3, 250, &ColorValues::gamma},
                 {4, -90, &ColorValues::hue},
                 {5, 15000, &ColorValues::saturation}};
    for (const Case& c : cases) {
        // Moving the slider runs its change handler, and with the display set up the value reaches
        // the picture at once.
        p.form2.trackBar(c.trackBar).setPosition(c.position);
        EXPECT_EQ(p.window.applied.*c.member, c.position) << c.trackBar;
    }
    EXPECT_TRUE(p.errors.messages.empty());
}

TEST(PictureAcrossModes, SliderMovesInRadioAreLostOnTheWayBackToTv) {
    Picture p;
    p.form2.trackBar(1).setPosition(2000);  // in TV
    p.form2.clickTab(TuneModeRadio);        // captured: 2000
    p.form2.trackBar(1).setPosition(6000);  // in Radio
    // Going back to TV writes the captured 2000 without capturing again, which overwrites the 6000
    // set in Radio.
    p.form2.clickTab(TuneModeTV);
    EXPECT_EQ(p.window.color.brightness(), 2000);
    EXPECT_EQ(p.form2.trackBar(1).position(), 6000);  // the slider is not moved back
}

TEST(PictureAcrossModes, PlayReleasesTheTvGraphAndItsValuesComeBackFromTheRestore) {
    Picture p;
    p.form2.trackBar(1).setPosition(2000);
    p.form2.clickTab(TuneModePlay);  // captured 2000, then the TV graph is released
    // Capture must precede the release: afterwards the control already reads the restored 750.
    EXPECT_EQ(p.state.Stored.Brightness, 2000);
    EXPECT_EQ(p.window.color.brightness(), 750);  // the values to restore
    p.form2.clickTab(TuneModeRadio);              // captures what the colour control holds now
    EXPECT_EQ(p.state.Stored.Brightness, 750);
    p.form2.clickTab(TuneModeTV);
    EXPECT_EQ(p.window.color.brightness(), 750);
}

TEST(PictureAcrossModes, ClosingStoresTheValuesInEffect) {
    Picture p;
    p.form2.trackBar(5).setPosition(5000);
    // SavReg reads through the control, so with failing hardware it stores the initial values and
    // the 5000 for saturation is not kept.
    p.window.hardwareReadFails = true;
    SavReg(*p.ctx);
    EXPECT_EQ(p.state.Stored.Brightness, 750);
    EXPECT_EQ(p.state.Stored.Contrast, 10000);
    EXPECT_EQ(p.state.Stored.Gamma, 1);
    EXPECT_EQ(p.state.Stored.Hue, 0);
    EXPECT_EQ(p.state.Stored.Saturation, 10000);
}

}  // namespace
}  // namespace efir
