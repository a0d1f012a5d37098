/*
 * Clicks the page tabs of a started program and checks what each switch leaves in the forms, the
 * graph, the tuner and the shared state. A switch saves what belongs to the page being left, such
 * as the picture or the radio frequency, in the state, and the entry of the new page takes its own
 * values from there. The caption reads "Wait" during a switch and is restored at its end, so it
 * shows whether a switch got that far. The close handlers use the same switch to get back to TV
 * before saving.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "platform/sim/SimI2cBus.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A started program on the "TV" page with channels 6, 8 and 11, watching position 2.
struct Program : Harness {
    Program() {
        start();
        // The start found no channel file, so the count is 0 and the channels land on positions 1
        // to 3, with the count raised along the way.
        for (int32_t c : {6, 8, 11}) state.ChannelTable[state.ChannelCount++] = c;
        SelectChannelAt(2);
        form1.show();
        clearTrace();
    }
    // Changes only the state and tunes nothing. The position and the channel last watched are set
    // together because a return to TV tunes the latter.
    void SelectChannelAt(int32_t position) {
        state.CurrentChannel = position;
        state.LastTvChannel = channelAt(state, position);
    }
    std::vector<std::string> i2c() const { return trace("i2c"); }
};

TEST(ModeSwitch, TvToRadioAndBackCarriesChannelPictureAndFrequency) {
    Program p;
    // The stored frequency is what the Radio entry tunes, while CurrentFrequency is still 0 at
    // this point.
    p.state.Stored.Frequency = 10170;
    p.window.color.setBrightness(3000);  // changed in TV: captured on leaving

    p.form2.clickTab(TuneModeRadio);
    EXPECT_THAT(p.errors.messages, IsEmpty());
    EXPECT_FALSE(p.form1.isVisible());
    EXPECT_EQ(p.state.CurrentFrequency, 10170);
    EXPECT_EQ(p.form2.ledCaption(), "101.70");
    EXPECT_EQ(p.state.Stored.Brightness, 3000);
    EXPECT_EQ(p.state.LastTvChannel, 8);
    EXPECT_EQ(p.form2.caption(), "TV & Radio control");
    EXPECT_THAT(p.trace("ui sleep"), ElementsAre("ui sleep 100"));
    EXPECT_TRUE(p.graph->active());
    EXPECT_EQ(p.trace("graph").back(), "graph Run");  // the graph runs on, unseen
    EXPECT_EQ(p.card.bus().chipFrequency(), 10170);   // the card plays that station

    p.state.CurrentFrequency = 8830;     // tuned meanwhile
    p.window.color.setBrightness(9000);  // moved in Radio: lost on the way back
    p.clearTrace();
    p.form2.clickTab(TuneModeTV);
    EXPECT_THAT(p.errors.messages, IsEmpty());
    EXPECT_TRUE(p.form1.isVisible());
    // Leaving Radio copies the tuned frequency to the stored record, so the next visit and the
    // channel file get 88.30 MHz.
    EXPECT_EQ(p.state.Stored.Frequency, 8830);
    EXPECT_EQ(p.window.color.brightness(), 3000);
    // Channel 8 is position 2, remembered on leaving TV, so the return tunes the same channel
    // again.
    EXPECT_THAT(p.trace("tuner"), ElementsAre("tuner put_CountryCode 7", "tuner put_InputType 0 1",
                                              "tuner put_Channel 8 0 0"));
    EXPECT_THAT(p.trace("graph"), ElementsAre("graph Stop", "graph Stop", "graph SetFormat 704x576",
                                              "graph Run", "graph Run"));
    EXPECT_EQ(p.form2.caption(), "TV & Radio control");
    // Tuning the TV channel took the chip over: the radio is not heard on TV.
    EXPECT_EQ(p.card.bus().chipFrequency(), 0);
}

TEST(ModeSwitch, RadioWithoutStoredFrequencyTunesTheBottomOfTheRange) {
    Program p;
    p.form2.clickTab(TuneModeRadio);
    // With nothing stored the frequency is 0, which is replaced by the bottom of the range, 6400.
    // The first two writes are sent again at the end of the sequence, after the two others.
    EXPECT_THAT(p.i2c(), ElementsAre("i2c C2 8C A7", "i2c C2 05 D6", "i2c C2 8A A0", "i2c C2 11 CF",
                                     "i2c C2 8C A7", "i2c C2 05 D6"));
    EXPECT_EQ(p.state.CurrentFrequency, 6400);
    // The caption is padded to six characters, so it is as wide as "101.70".
    EXPECT_EQ(p.form2.ledCaption(), " 64.00");
}

TEST(ModeSwitch, RadioToPlayToRadioTunesTheSameFrequency) {
    Program p;
    // Two different frequencies show which one wins: 106.60 is only the stored start, and 101.70
    // is what the user tuned afterwards and must hear again.
    p.state.Stored.Frequency = 10660;
    p.form2.clickTab(TuneModeRadio);
    p.state.CurrentFrequency = 10170;  // the user tuned elsewhere
    p.form2.clickTab(TuneModePlay);    // dialog cancelled
    EXPECT_EQ(p.state.Stored.Frequency, 10170);
    p.clearTrace();
    p.form2.clickTab(TuneModeRadio);
    EXPECT_EQ(p.state.CurrentFrequency, 10170);
    ASSERT_FALSE(p.i2c().empty());
    EXPECT_EQ(p.i2c().back(), "i2c C2 08 C8");  // 101.70 MHz, through the new filter's handle
    // The Play page had put the graph into normal mode, so Radio has to rebuild the capture graph
    // before it can tune.
    EXPECT_EQ(p.graph->mode(), GraphMode::Capture);
}

TEST(ModeSwitch, RadioAndPlayTakeTheChannelToReturnToFromTheCurrentPosition) {
    for (int page : {TuneModeRadio, TuneModePlay}) {
        SCOPED_TRACE(page);
        Program p;
        // A scan rewrote the front of the table: position 2 now holds 21, while the channel
        // last tuned by position is still 8.
        p.state.ChannelTable[1] = 21;
        // Confirms the starting point: position 2 and the remembered channel disagree, so the 21
        // expected below can only come from reading the table again.
        ASSERT_EQ(p.state.LastTvChannel, 8);
        p.form2.clickTab(page);
        EXPECT_EQ(p.state.LastTvChannel, 21);
        p.clearTrace();
        p.form2.clickTab(TuneModeTV);
        EXPECT_THAT(p.trace("tuner put_Channel"), ElementsAre("tuner put_Channel 21 0 0"));
    }
}

TEST(ModeSwitch, PlayWithTheDialogCancelledLeavesTheCaptionWaiting) {
    Program p;
    p.form2.clickTab(TuneModeRadio);
    // Full picture options are left checked and disabled on purpose. A cancelled dialog ends the
    // Play entry before it resets them, so both must be found unchanged.
    p.form2.setCheckBox1Checked(true);
    p.form2.setCheckBox1Enabled(false);
    p.form2.clickTab(TuneModePlay);
    EXPECT_EQ(p.form2.caption(), "Wait");
    EXPECT_FALSE(p.form1.isVisible());
    EXPECT_TRUE(p.form2.checkBox1Checked());
    EXPECT_FALSE(p.form2.checkBox1Enabled());
    // The graph has changed to its normal mode although no file was chosen, so that change comes
    // before the dialog's answer is used.
    EXPECT_EQ(p.graph->mode(), GraphMode::Normal);
    EXPECT_EQ(p.state.LastTvChannel, 8);
}

TEST(ModeSwitch, PlayWithAFileShowsTheWindowAndResetsDeskTop) {
    Program p;
    p.window.showFullScreen(0);
    p.form2.setCheckBox1Checked(true);
    // One queued answer stands for the user picking a file. The entry then goes on to its end: it
    // leaves full screen, shows the window, resets the check box and restores the caption.
    p.dialog.answers.push_back("/tmp/movie.webm");
    p.form2.clickTab(TuneModePlay);
    EXPECT_FALSE(p.window.fullScreenActive());
    EXPECT_TRUE(p.form1.isVisible());
    EXPECT_FALSE(p.form2.checkBox1Checked());
    EXPECT_TRUE(p.form2.checkBox1Enabled());
    EXPECT_EQ(p.form2.caption(), "TV & Radio control");
}

TEST(ModeSwitch, TvFromDesktopDisplayReturnsToTheWindow) {
    Program p;
    p.form2.clickTab(TuneModePlay);
    p.window.showOnDesktop(0);
    p.form2.setCheckBox1Checked(true);
    p.form2.setCheckBox1Enabled(false);
    // Set beforehand to show that leaving the desktop display does not disturb the cursor setting.
    p.window.setAutoHideCursor(1);
    p.form2.clickTab(TuneModeTV);
    EXPECT_FALSE(p.window.desktopActive());
    EXPECT_FALSE(p.form2.checkBox1Checked());
    EXPECT_TRUE(p.form2.checkBox1Enabled());
    EXPECT_EQ(p.window.autoHideCursor(), 1);
}

TEST(ModeSwitch, EverySwitchStopsTheTimerAndClearsTheBar) {
    Program p;
    p.form2.setProgressMaximum(113);
    // Each click goes to a page other than the active one, since a click on the active tab runs no
    // switch. Timer and bar are set again every time to give each switch something to clear.
    for (int page : {TuneModeRadio, TuneModePlay, TuneModeTV}) {
        p.form2.setTimer1Enabled(true);
        p.form2.setProgressPosition(50);
        p.form2.clickTab(page);
        EXPECT_FALSE(p.form2.timer1Enabled()) << page;
        EXPECT_EQ(p.form2.progressPosition(), 0) << page;
    }
}

TEST(ModeSwitch, ClickingTheActiveTabRunsNoSwitch) {
    Program p;
    p.form2.clickTab(TuneModeTV);
    EXPECT_THAT(p.trace(), IsEmpty());
}

TEST(ModeSwitch, ANestedSwitchRunsFirstAndTheOuterOneGoesOnToTheLaterBranch) {
    Program p;
    p.form2.clickTab(TuneModePlay);
    p.clearTrace();
    // While the TV entry lets pending messages run, the user clicks "Radio".
    p.pump.pending = [&] { p.form2.clickTab(TuneModeRadio); };
    p.form2.setActivePageIndex(TuneModeTV);
    PageControl1Change(*p.ctx);
    // The Radio entry ran twice: nested, and again from the outer switch after its TV entry.
    EXPECT_EQ(p.trace("ui sleep").size(), 2u);
    const auto captions = p.trace("ui caption");
    // In order: the outer TV entry begins, the nested Radio entry begins and ends, the outer TV
    // entry ends, then the outer switch finds Radio active and runs that entry once more. The
    // window therefore ends up hidden.
    EXPECT_THAT(captions,
                ElementsAre("ui caption Wait", "ui caption Wait", "ui caption TV & Radio control",
                            "ui caption TV & Radio control", "ui caption Wait",
                            "ui caption TV & Radio control"));
    EXPECT_FALSE(p.form1.isVisible());
}

TEST(ModeSwitch, AFailingStepEndsTheSwitchThere) {
    Program p;
    p.form2.clickTab(TuneModePlay);
    // The capture device has gone meanwhile: TVStart fails in the TV entry.
    p.graph->filter1().setBaseFilter(Moniker{"gone"});
    p.form2.clickTab(TuneModeTV);
    EXPECT_THAT(p.errors.messages, ElementsAre("Interface not supported."));
    // The caption is restored by the last step, which the error skipped. The page is not turned
    // back either, so the panel stays on TV.
    EXPECT_EQ(p.form2.caption(), "Wait");
    EXPECT_EQ(p.form2.activePageIndex(), TuneModeTV);
}

TEST(Shutdown, ClosingThePanelOnTheRadioPageReturnsToTvFirst) {
    Program p;
    p.form2.clickTab(TuneModeRadio);
    // This frequency is only in the current state. It reaches the file because the close first
    // switches to TV, and that switch stores it.
    p.state.CurrentFrequency = 10660;
    bool mayEnd = false;
    ASSERT_TRUE(runHandler(p.errors, [&] { mayEnd = Form2Close(*p.ctx); }));
    EXPECT_TRUE(mayEnd);
    EXPECT_EQ(p.form2.activePageIndex(), TuneModeTV);
    EXPECT_TRUE(p.form1.isVisible());
    std::ifstream in(p.ctx->channelFile.file, std::ios::binary);
    // Zeroed first, so a missing or short file would decode to a different frequency and not to
    // leftover memory.
    ChannelFileBytes bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    EXPECT_EQ(decodeChannelFile(bytes).Frequency, 10660);
}

// Whether the card's sound plays, and how often it was started.
struct RecordingCardSound : CardSound {
    void start() override {
        playing = true;
        ++starts;
    }
    void stop() override { playing = false; }
    // Holds the effect of the latest call, so repeated starts leave it true and one stop is enough
    // to end it.
    bool playing = false;
    int starts = 0;
};

TEST(ModeSwitch, TheCardsSoundPlaysInTvAndRadioAndStopsForPlayAndClose) {
    // Declared before the harness, so it is destroyed after it; the context keeps a plain pointer
    // to it. The pointer must be set before start(), which already turns the sound on.
    RecordingCardSound sound;
    Harness h;
    h.ctx->cardSound = &sound;
    h.start();
    EXPECT_TRUE(sound.playing);

    struct Step {
        int tab;
        bool playing;
    };
    // The steps enter Play from both live pages and leave it towards both, so the sound has to
    // stop and come back each way.
    for (const Step& step :
         {Step{TuneModeRadio, true}, Step{TuneModePlay, false}, Step{TuneModeTV, true},
          Step{TuneModePlay, false}, Step{TuneModeRadio, true}}) {
        h.form2.clickTab(step.tab);
        EXPECT_EQ(sound.playing, step.playing) << "tab " << step.tab;
    }
    bool mayEnd = false;
    // The close begins on Radio and passes through TV, where the sound plays. It must be stopped
    // after that switch, or it would still be playing here.
    ASSERT_TRUE(runHandler(h.errors, [&] { mayEnd = Form2Close(*h.ctx); }));
    EXPECT_TRUE(mayEnd);
    EXPECT_FALSE(sound.playing);
}

}  // namespace
}  // namespace efir
