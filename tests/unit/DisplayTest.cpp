/*
 * Drives the display switching through the same handlers the forms use, against fakes, and checks
 * which of window, full screen and desktop is active after each event. The fixture brings the
 * application up with two monitors and an empty trace; clicks then go through runHandler, so an
 * error raised in a handler ends up in errors.messages, where the tests read it. State carries
 * over from one event to the next within a fixture, so the order of the steps matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ModeSwitch.h"
#include "controls/Display.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

struct Shown : Harness {
    Shown() {
        // Set before start(), so the monitor list has two entries and index 1 is a valid choice.
        monitors.n = window.monitors = 2;
        start();
        form1.show();
        // Drops what start-up and show() traced, so a test sees the entries of its own events.
        clearTrace();
    }
    void dblClick() {
        runHandler(errors, [&] { Window1DblClick(*ctx); });
    }
    void pageClick() {
        runHandler(errors, [&] { TabSheet1Click(*ctx); });
    }
};

TEST(MonitorList, OneItemPerMonitorWithTheFirstChosen) {
    Shown s;
    EXPECT_THAT(s.form2.monitorItems, ElementsAre(1, 2));
    // The choice is a zero-based index, while the items count from 1: index 0 is monitor 1.
    EXPECT_EQ(s.form2.comboBox1, 0);
}

TEST(DisplayModes, TheStateTable) {
    // One event and the full state expected after it, including the parts the event should leave
    // alone.
    struct Step {
        const char* event;  // "dbl", "page", "tv", "play", "radio", "check", "uncheck"
        bool fullScreen, desktop, form1Shown, checked, enabled;
        int32_t autoHide;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"double-click goes full screen and back",
         {{"dbl", true, false, true, false, true, 1}, {"dbl", false, false, true, false, true, 0}}},
        {"with DeskTop checked it goes to the desktop; a page click returns",
         {{"check", false, false, true, true, true, 0},
          {"dbl", false, true, false, true, false, 1},
          {"page", false, false, true, true, true, 0},
          {"dbl", false, true, false, true, false, 1}}},
        {"full screen returns regardless of the check box",
         {{"dbl", true, false, true, false, true, 1},
          {"check", true, false, true, true, true, 1},
          {"dbl", false, false, true, true, true, 0}}},
        {"a page click does nothing in the window or in full screen",
         {{"page", false, false, true, false, true, 0},
          {"dbl", true, false, true, false, true, 1},
          {"check", true, false, true, true, true, 1},
          {"page", true, false, true, true, true, 1}}},
        {"a change to TV returns and unchecks; the pointer setting stays",
         {{"check", false, false, true, true, true, 0},
          {"dbl", false, true, false, true, false, 1},
          {"tv-from-radio", false, false, true, false, true, 1}}},
        {"the desktop display survives the Radio page",
         {{"check", false, false, true, true, true, 0},
          {"dbl", false, true, false, true, false, 1},
          {"radio", false, true, false, true, false, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh window; its steps share it and build on one another.
        Shown s;
        int n = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++n << " " << step.event);
            const std::string e = step.event;
            if (e == "dbl") s.dblClick();
            if (e == "page") s.pageClick();
            if (e == "check") s.form2.setCheckBox1Checked(true);
            if (e == "radio") s.form2.clickTab(TuneModeRadio);
            if (e == "tv-from-radio") {
                // Goes to Radio first, so that the click on TV is a real change of mode.
                s.form2.clickTab(TuneModeRadio);
                s.form2.clickTab(TuneModeTV);
            }
            EXPECT_EQ(s.window.fullScreenActive(), step.fullScreen);
            EXPECT_EQ(s.window.desktopActive(), step.desktop);
            EXPECT_EQ(s.form1.isVisible(), step.form1Shown);
            EXPECT_EQ(s.form2.checkBox1Checked(), step.checked);
            EXPECT_EQ(s.form2.checkBox1Enabled(), step.enabled);
            EXPECT_EQ(s.window.autoHideCursor(), step.autoHide);
        }
        EXPECT_TRUE(s.errors.messages.empty());
    }
}

TEST(DisplayModes, FullScreenUsesTheChosenMonitor) {
    Shown s;
    s.form2.comboBox1 = 1;
    s.dblClick();
    // The traced number is the zero-based index, so 1 means the second monitor.
    EXPECT_THAT(s.trace("ui fullscreen"), ElementsAre("ui fullscreen 1"));
}

TEST(DisplayModes, NoMonitorChosenReportsTheListErrorAfterSettingThePointer) {
    Shown s;
    s.form2.comboBox1 = -1;  // its text was typed over
    s.dblClick();
    EXPECT_THAT(s.errors.messages, ElementsAre("List index out of bounds (-1)"));
    // The pointer setting comes before the list lookup, so it stays at 1 although full screen was
    // never entered.
    EXPECT_EQ(s.window.autoHideCursor(), 1);
    EXPECT_FALSE(s.window.fullScreenActive());
}

}  // namespace
}  // namespace efir
