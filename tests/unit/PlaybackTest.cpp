/*
 * Exercises the Play page from choosing a file through playing, pausing, seeking and stopping, by
 * calling the handlers behind its buttons, bar, timer and bus requests. PlayPage wraps the running
 * program around either a ScriptedPlayer, for exact arithmetic, or the GStreamer player with real
 * files. Entering the page loads a file; Play then sets the time per pixel, the bar's maximum and
 * the timer, on which later clicks and ticks depend. Positions are in 100 ns units, the graph's
 * duration in milliseconds and bus values in microseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include "app/MediaControls.h"
#include "app/ModeSwitch.h"
#include "platform/gst/GstFilePlayer.h"
#include "playback/Playback.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/MediaFiles.h"
#include "support/PrivatePulse.h"

namespace efir {
namespace {

using namespace std::chrono_literals;
using test::currentPosition;
using test::Harness;
using test::MediaFiles;
using test::waitForPosition;

constexpr int64_t kSecond = 10'000'000;  // 100 ns
// 400,000 units, or 40 ms: the tolerance for where a seek in a real file lands.
constexpr int64_t kFrame = kSecond / 25;

// A file of a given length whose positions the test sets; every seek is recorded.
class ScriptedPlayer : public FilePlayer, public MediaSeeking {
  public:
    struct Seek {
        int64_t current;
        uint32_t currentFlags;
        int64_t stop;
        uint32_t stopFlags;
        bool operator==(const Seek&) const = default;
    };

    // It is its own MediaSeeking, so the test sets the position and reads the seeks on the same
    // object the program uses.
    explicit ScriptedPlayer(int64_t duration) : duration(duration) {}
    void open(VideoSink&) override { rendered = false; }
    void close() override { rendered = false; }
    void renderFile(const std::string&) override { rendered = true; }
    void run() override { ++runs; }
    void pause() override {}
    void stop() override {}
    void disconnectAll() override { rendered = false; }
    // Null until a file is rendered and again after open, close or disconnectAll, which is how the
    // program sees that nothing is loaded.
    MediaSeeking* seeking() override { return rendered ? this : nullptr; }

    int64_t getDuration() override { return duration; }
    int64_t getStopPosition() override { return duration; }
    void getPositions(int64_t& c, int64_t& s) override {
        c = current;
        s = duration;
    }
    // A seek is only recorded; current stays where the test put it.
    void setPositions(int64_t c, uint32_t cf, int64_t s, uint32_t sf) override {
        seeks.push_back({c, cf, s, sf});
    }

    int64_t duration;
    int64_t current = 0;
    bool rendered = false;
    int runs = 0;
    std::vector<Seek> seeks;
};

// The program over the simulated card with the Play page entered on a file.
class PlayPage {
  public:
    // The program keeps using the player, so the player must outlive the page; the tests declare
    // it first.
    explicit PlayPage(FilePlayer& player) : h(Harness::quietConfig(), {}, nullptr, &player) {
        h.start();
    }
    // Clicks the "Play" tab and picks the file in the dialog.
    void enter(const std::string& file) {
        // The answer has to be queued before the click, because the dialog asks for it while the
        // tab handler runs.
        h.dialog.answers.push_back(file);
        h.form2.clickTab(2);
    }
    // An empty optional stands for a cancelled dialog. The result is false when the handler ended
    // in a reported error.
    bool open(std::optional<std::string> file) {
        h.dialog.answers.push_back(file);
        return press(RzRapidFireButton1Click);
    }
    bool press(void (*handler)(Context&)) {
        return runHandler(h.errors, [&] { handler(*h.ctx); });
    }
    // Called without runHandler, so an exception from a click would fail the test instead of
    // landing in h.errors.
    void click(int32_t x) { ProgressBar1MouseDown(*h.ctx, x); }
    MediaSeeking& seeking() {
        MediaSeeking* s = h.graph->seeking();
        // Throwing ends the test with a clear reason when no file is loaded, where a null
        // reference would be undefined behaviour.
        if (!s) throw std::runtime_error("no file rendered");
        return *s;
    }

    Harness h;
};

TEST(PlayPageArithmetic, WorkedExampleOfNinetySecondsOverAHundredAndThirteenPixels) {
    ScriptedPlayer player(900'000'000);
    PlayPage page(player);
    page.enter("film.avi");
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_EQ(player.runs, 1);
    // 900,000,000 / 113 is 7,964,601.77, cut to a whole number.
    EXPECT_EQ(page.h.state.TimePerPixel, 7'964'601);
    EXPECT_EQ(page.h.form2.progressMax(), 113);
    EXPECT_TRUE(page.h.form2.timer1Enabled());

    page.click(56);
    ASSERT_EQ(player.seeks.size(), 1u);
    // 56 × 7,964,601 = 446,017,656. Only the current position is set; the stop position is passed
    // along but flagged to stay as it is.
    EXPECT_EQ(player.seeks[0], (ScriptedPlayer::Seek{446'017'656, AM_SEEKING_AbsolutePositioning,
                                                     900'000'000, AM_SEEKING_NoPositioning}));

    struct Tick {
        int64_t current;
        int32_t bar;
    };
    // Ticks divide and truncate: 450,000,000 gives 56.5 and so 56. 899,999,912 is one unit short
    // of 113 × 7,964,601 and still gives 112, while the true end reaches 113.
    for (const Tick t :
         {Tick{0, 0}, Tick{450'000'000, 56}, Tick{899'999'912, 112}, Tick{900'000'000, 113}}) {
        player.current = t.current;
        Timer1Timer(*page.h.ctx);
        EXPECT_EQ(page.h.form2.progressPosition(), t.bar) << t.current;
    }
}

TEST(PlayPageArithmetic, BeforeAnyPlayAClickSeeksInHundredNanosecondUnits) {
    ScriptedPlayer player(900'000'000);
    PlayPage page(player);
    page.enter("film.avi");
    page.click(56);
    ASSERT_EQ(player.seeks.size(), 1u);
    // The time per pixel is still 1 before Play, so pixel 56 becomes 56 units, or 5.6
    // microseconds.
    EXPECT_EQ(player.seeks[0].current, 56);
    EXPECT_EQ(player.runs, 0);
}

// What MPRIS asks of the Play page, up to the 64-bit limits that any process on the session bus
// may send: a position past the end is ignored, a seek past it stops, one before the start goes
// to the start.
TEST(PlayPageFromTheBus, PositionsAndSeeksAtTheLimits) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* name;
        bool seek;                       // Seek by value, else SetPosition to it
        // Converting to 100 ns multiplies by ten: 922,337,203,685,477,581 would become
        // 9,223,372,036,854,775,810, three above the int64_t maximum. A wrapped product is
        // negative and must not pass for a position before the end.
        int64_t value;                   // microseconds
        std::optional<int64_t> movedTo;  // 100 ns; none: nothing moves
        bool stops;
    } const cases[] = {
        {"a position in the file", false, 45'000'000, 450'000'000, false},
        {"the end", false, 90'000'000, 900'000'000, false},
        {"past the end", false, 90'000'001, std::nullopt, false},
        {"a position whose 100 ns wrap", false, 922337203685477581, std::nullopt, false},
        {"the largest position", false, kMost, std::nullopt, false},
        {"forward", true, 10'000'000, 400'000'000, false},
        {"back past the start", true, -40'000'000, 0, false},
        {"the smallest offset", true, kLeast, 0, false},
        {"past the end", true, 61'000'000, std::nullopt, true},
        {"the largest offset", true, kMost, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.seek ? "seek: " : "position: ") + c.name);
        // A new player for each row, so that seeks holds only what this request caused.
        ScriptedPlayer player(900'000'000);
        PlayPage page(player);
        page.enter("film.avi");
        ASSERT_TRUE(page.press(RzRapidFireButton2Click));
        // From 30 s, 10 s forward gives 400,000,000; 40 s back would be -10 s and is held at 0; 61
        // s forward passes the 90 s end and stops.
        player.current = 300'000'000;  // 30 s of 90
        bool moved = false;
        // No seek row expects NoFile, so a call that found no file cannot pass unnoticed.
        SeekOutcome outcome = SeekOutcome::NoFile;
        ASSERT_TRUE(runHandler(page.h.errors, [&] {
            if (c.seek)
                outcome = seekPlayBy(*page.h.ctx, c.value);
            else
                moved = setPlayPosition(*page.h.ctx, c.value);
        }));
        if (c.seek)
            EXPECT_EQ(outcome, c.stops     ? SeekOutcome::Stopped
                               : c.movedTo ? SeekOutcome::Moved
                                           : SeekOutcome::NoFile);
        else
            EXPECT_EQ(moved, c.movedTo.has_value());
        if (c.movedTo) {
            ASSERT_EQ(player.seeks.size(), 1u);
            EXPECT_EQ(player.seeks[0].current, *c.movedTo);
        } else if (c.stops) {
            EXPECT_FALSE(page.h.form2.timer1Enabled());  // the Stop button's
            ASSERT_EQ(player.seeks.size(), 1u);
            EXPECT_EQ(player.seeks[0].current, 0);  // the Stop button's rewind
        } else {
            EXPECT_TRUE(player.seeks.empty());
        }
    }
}

// The same handlers over the GStreamer player and a real file.
class RecordingReport : public ErrorReport {
  public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Member order matters: the player takes the queue and the report, and the page takes the player.
// Destruction runs in reverse, so the page goes first and the queue outlives the player.
class PlayPageOverGstreamer : public ::testing::Test {
  protected:
    const MediaFiles& media = MediaFiles::get();
    test::GuiQueue gui;
    RecordingReport streamingErrors;  // what the player reports from its streaming threads
    GstFilePlayer player{gui.poster(), streamingErrors};
    PlayPage page{player};
};

TEST_F(PlayPageOverGstreamer, PlayTicksPauseAndStop) {
    page.enter(media.clip);
    EXPECT_EQ(page.h.errors.messages, std::vector<std::string>{});
    EXPECT_EQ(page.h.graph->duration(), 10'000);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_EQ(page.h.state.TimePerPixel, test::kClipDuration / 113);
    EXPECT_TRUE(page.h.form2.timer1Enabled());

    MediaSeeking& s = page.seeking();
    // Half a second is 5,000,000 units; at 884,955 a pixel that is 5.65, hence at least pixel 5 on
    // the next tick.
    waitForPosition(s, [](int64_t p) { return p > kSecond / 2; });
    Timer1Timer(*page.h.ctx);
    const int32_t bar = page.h.form2.progressPosition();
    EXPECT_GE(bar, 5);  // half a second at 0.0885 s a pixel
    EXPECT_LE(bar, 113);

    ASSERT_TRUE(page.press(RzRapidFireButton4Click));  // pause
    const int64_t paused = currentPosition(s);
    // Were the file still playing, 300 ms would move the position by about 3,000,000 units.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(s), paused);
    // Pausing leaves the timer on; its ticks just show the same position.
    EXPECT_TRUE(page.h.form2.timer1Enabled());

    ASSERT_TRUE(page.press(RzRapidFireButton2Click));  // continues from the paused position
    // Above the paused position but less than half a second past it: playback neither restarted
    // from zero nor jumped.
    const int64_t resumed = waitForPosition(s, [&](int64_t p) { return p != paused; });
    EXPECT_GT(resumed, paused);
    EXPECT_LT(resumed, paused + kSecond / 2);

    ASSERT_TRUE(page.press(RzRapidFireButton3Click));  // stop: rewound, stop kept
    // Impossible starting values, so a call that filled in nothing would show.
    int64_t current = -1, stop = -1;
    s.getPositions(current, stop);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(stop, test::kClipDuration);
    EXPECT_EQ(page.h.form2.progressPosition(), 0);
    EXPECT_FALSE(page.h.form2.timer1Enabled());
    // Still at zero after a wait, so the graph has stopped and not merely been rewound.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(s), 0);
}

TEST_F(PlayPageOverGstreamer, AClickSeeksWithoutStartingAndTheEndShowsTheWholeBar) {
    page.enter(media.clip);
    // Before any Play the time per pixel is 1: the click lands at the start.
    page.click(56);
    EXPECT_LT(currentPosition(page.seeking()), kFrame);

    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    // Play was needed to set the time per pixel; pausing then keeps the position still while it is
    // compared.
    ASSERT_TRUE(page.press(RzRapidFireButton4Click));
    page.click(56);  // pixel 56 of 113: about 4.96 s, still paused
    MediaSeeking& s = page.seeking();
    // The same truncating division as Play's: 56 × 884,955 = 49,557,480.
    const int64_t target = 56 * (test::kClipDuration / 113);
    EXPECT_NEAR(currentPosition(s), target, kFrame);
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(currentPosition(s), target, kFrame);
    Timer1Timer(*page.h.ctx);
    // A seek may land up to a frame early, and truncation then yields 55.
    EXPECT_NEAR(page.h.form2.progressPosition(), 56, 1);

    // Pixel 112 is 99,114,960 units, leaving under a tenth of a second to play before the end.
    page.click(112);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    waitForPosition(s, [](int64_t p) { return p >= test::kClipDuration; });
    Timer1Timer(*page.h.ctx);
    EXPECT_EQ(page.h.form2.progressPosition(), 113);
}

TEST_F(PlayPageOverGstreamer, PlayOnAFileUnderAMillisecondDoesNothing) {
    page.enter(media.tiny);
    EXPECT_EQ(page.h.errors.messages, std::vector<std::string>{});
    ASSERT_NE(page.h.graph->seeking(), nullptr);
    // The duration is in whole milliseconds, so this file counts as 0 although it did render and
    // can be sought. Play takes 0 as nothing to play and leaves the time per pixel, the timer and
    // the bar's maximum alone.
    EXPECT_EQ(page.h.graph->duration(), 0);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_EQ(page.h.state.TimePerPixel, 1);
    EXPECT_FALSE(page.h.form2.timer1Enabled());
    EXPECT_EQ(page.h.form2.progressMax(), 100);
}

TEST_F(PlayPageOverGstreamer, ACancelledOpenLeavesTheGraphReleased) {
    page.enter(media.clip);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    ASSERT_TRUE(page.open(std::nullopt));
    // The previous file is let go even though no new one was chosen, together with its last
    // picture.
    EXPECT_EQ(page.h.graph->seeking(), nullptr);
    EXPECT_EQ(page.h.graph->duration(), 0);
    EXPECT_EQ(page.h.window.lastFrame(), nullptr);
    EXPECT_FALSE(page.h.form2.timer1Enabled());

    // Kept from the first Play, to show that neither Play nor a click without a file changes it.
    const int64_t timePerPixel = page.h.state.TimePerPixel;
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));  // duration 0: nothing
    EXPECT_FALSE(page.h.form2.timer1Enabled());
    // Any value but 0 would do; it makes the reset by Stop visible.
    page.h.form2.setProgressPosition(7);
    ASSERT_TRUE(page.press(RzRapidFireButton3Click));  // only the bar and the timer
    EXPECT_EQ(page.h.form2.progressPosition(), 0);
    page.click(56);
    EXPECT_EQ(page.h.state.TimePerPixel, timePerPixel);
    EXPECT_EQ(page.h.errors.messages, std::vector<std::string>{});

    ASSERT_TRUE(page.open(media.clip.string()));  // and Open can load one again
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_GT(waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 10; }),
              kSecond / 10);
}

TEST_F(PlayPageOverGstreamer, ATickWithNoTimePerPixelLeavesTheBar) {
    page.enter(media.clip);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 2; });
    page.h.form2.setProgressPosition(9);
    // A tick divides by this value, so zero must be caught before the division, and the bar keeps
    // the 9.
    page.h.state.TimePerPixel = 0;
    Timer1Timer(*page.h.ctx);
    EXPECT_EQ(page.h.form2.progressPosition(), 9);
}

TEST_F(PlayPageOverGstreamer, FilesThatCannotPlayAreReportedAndTheNextOpenPlays) {
    const auto notMedia = media.folder / "notes on the film.txt";
    // This file exists but holds no media, so it fails when its type is determined, with a
    // different message and code than a missing file.
    test::writeFile(notMedia, "Not a film.\n");
    const auto missing = media.folder / "Фильм #2 ?.webm";

    // At the Play page's entry: the switch ends at the render, the caption stays "Wait".
    page.enter(missing.string());
    EXPECT_EQ(page.h.errors.messages, std::vector<std::string>{"Resource not found. ($80070002)."});
    EXPECT_EQ(page.h.form2.caption(), "Wait");
    EXPECT_EQ(page.h.graph->seeking(), nullptr);

    // From the Open button.
    EXPECT_FALSE(page.open(notMedia.string()));
    // Messages accumulate, so the entry's error stays at index 0 and this one follows at index 1.
    ASSERT_EQ(page.h.errors.messages.size(), 2u);
    EXPECT_EQ(page.h.errors.messages[1], "Could not determine type of stream. ($8004022f).");
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));  // nothing to play
    EXPECT_FALSE(page.h.form2.timer1Enabled());

    ASSERT_TRUE(page.open(media.clip.string()));
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_GT(waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 10; }),
              kSecond / 10);
    // Still two: the good file opened and played without adding an error.
    EXPECT_EQ(page.h.errors.messages.size(), 2u);
}

TEST_F(PlayPageOverGstreamer, AfterTheSoundServerGoesMidFileThePageStaysUsable) {
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.start()) << pulse.log();
    // Must be in place before the file is loaded, so that the player connects to the private
    // server and stopping that server breaks playback.
    const test::PulseServerVariable server(pulse.server());
    page.enter(media.clip);
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 2; });
    pulse.stop();
    // The failure arises while streaming and is seen only by running the GUI queue until it has
    // been reported.
    ASSERT_TRUE(gui.runUntil([&] { return !streamingErrors.messages.empty(); }));

    Timer1Timer(*page.h.ctx);
    ASSERT_TRUE(page.press(RzRapidFireButton4Click));  // pause
    ASSERT_TRUE(page.press(RzRapidFireButton3Click));  // stop: rewound
    EXPECT_EQ(currentPosition(page.seeking()), 0);
    // No sound server is running now, yet the position has to advance again.
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_GT(waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 10; }),
              kSecond / 10);
    ASSERT_TRUE(page.open(media.clip.string()));
    ASSERT_TRUE(page.press(RzRapidFireButton2Click));
    EXPECT_GT(waitForPosition(page.seeking(), [](int64_t p) { return p > kSecond / 10; }),
              kSecond / 10);
    // Locals are destroyed before the fixture's members, so the graph would otherwise still be
    // active when pulse and server go.
    page.h.graph->setActive(false);  // before this test's sound server goes

    // Anything still queued is run first, so that a second report of the same failure would be
    // counted.
    gui.runPending();
    EXPECT_EQ(streamingErrors.messages.size(), 1u);
    EXPECT_EQ(page.h.errors.messages, std::vector<std::string>{});
}

}  // namespace
}  // namespace efir
