#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "app/CloseRequests.h"
#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "radio/TuneRadio.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

class FakeCloseHost : public CloseHost {
  public:
    void runSoon(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    bool askCloseWithoutSaving() override {
        ++asked;
        if (duringQuestion) duringQuestion();
        return answer;
    }
    void leaveNestedLoops() override { ++loopsLeft; }
    void end(Ending ending) override { endings.push_back(ending); }
    ErrorReport& console() override { return consoleErrors; }

    // Runs what was left for the event loop, as the loop would.
    void runTasks() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }

    std::deque<std::function<void()>> tasks;
    bool answer = true;
    std::function<void()> duringQuestion;
    int asked = 0;
    int loopsLeft = 0;
    std::vector<Ending> endings;
    sim::SimTrace scratch;
    test::RecordingErrors consoleErrors{test::Log(scratch)};
};

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChannelFileRecord savedRecord(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    EXPECT_EQ(bytes.size(), kChannelFileSize);
    ChannelFileBytes fixed{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), fixed.size()), fixed.begin());
    return decodeChannelFile(fixed);
}

// A running program with the user's picture and a frequency that differ from every default.
struct Running {
    Running() {
        h.start();
        closes.started();
        ColorControl& cc = h.window.colorControl();
        cc.setBrightness(5000);
        cc.setContrast(12000);
        cc.setGamma(100);
        cc.setHue(10);
        cc.setSaturation(9000);
    }
    // Switches away from the TV page, where the program starts.
    void enter(TuneMode mode) {
        if (mode == TuneModeTV) return;
        h.form2.setActivePageIndex(mode);
        ASSERT_TRUE(runHandler(h.errors, [&] { PageControl1Change(*h.ctx); }));
        if (mode == TuneModeRadio) {
            ASSERT_TRUE(TuneRadio(h.state, h.card.deviceIo(), 10110));  // tuned by the user
        }
    }

    Harness h;
    FakeCloseHost host;
    CloseRequests closes{*h.ctx, host};
};

// What the panel's close writes on each page, and the same record worked out without a close
// (for a session that ends without one); a second close request that arrives during the first,
// from inside the switch to TV's message pump, changes nothing.
TEST(CloseRequests, BothWindowsAtOnceSaveWhatThePanelsCloseSavesOnEveryPage) {
    struct Case {
        const char* name;
        TuneMode page;
        int32_t frequency;  // 10 kHz
    };
    for (const Case& c : {Case{"TV", TuneModeTV, 0}, Case{"Radio", TuneModeRadio, 10110},
                          Case{"Play", TuneModePlay, 0}}) {
        SCOPED_TRACE(c.name);
        Running r;
        r.enter(c.page);
        const ChannelFileRecord atClose = recordAtClose(*r.h.ctx);
        r.h.clearTrace();
        r.h.pump.pending = [&] { r.closes.request(CloseFrom::VideoWindow); };
        r.closes.request(CloseFrom::Panel);
        r.host.runTasks();
        r.closes.request(CloseFrom::VideoWindow);  // after the close: nothing
        r.host.runTasks();

        EXPECT_THAT(r.host.endings, ElementsAre(Ending::Saved));
        EXPECT_TRUE(r.h.errors.messages.empty());
        const ChannelFileRecord saved = savedRecord(r.h.ctx->channelFile.file);
        EXPECT_EQ(saved.Frequency, c.frequency);
        EXPECT_EQ(saved.Brightness, 5000);
        EXPECT_EQ(saved.Contrast, 12000);
        EXPECT_EQ(saved.Gamma, 100);
        EXPECT_EQ(saved.Hue, 10);
        EXPECT_EQ(saved.Saturation, 9000);
        EXPECT_EQ(encodeChannelFile(saved), encodeChannelFile(atClose));
        // Torn down once, and not built again behind the teardown.
        const std::vector<std::string> graph = r.h.trace("graph");
        ASSERT_FALSE(graph.empty());
        EXPECT_EQ(graph.back(), "graph Stop");
        EXPECT_FALSE(r.h.graph->active());
    }
}

TEST(CloseRequests, TheHiddenVideoWindowsCloseOnTheRadioPageIsThePanels) {
    Running r;
    r.enter(TuneModeRadio);
    r.closes.request(CloseFrom::VideoWindow);
    EXPECT_EQ(r.h.form2.activePageIndex(), TuneModeTV);  // went through the switch to TV
    EXPECT_EQ(savedRecord(r.h.ctx->channelFile.file).Frequency, 10110);
}

TEST(CloseRequests, ARequestDuringTheStartWaitsForTheEventLoop) {
    Harness h;
    FakeCloseHost host;
    CloseRequests closes(*h.ctx, host);
    h.start();
    closes.request(CloseFrom::Panel);
    EXPECT_EQ(host.loopsLeft, 0);
    // A signal at the start dismisses the box that holds the start up, and then waits too.
    closes.request(CloseFrom::Signal);
    EXPECT_EQ(host.loopsLeft, 1);
    EXPECT_TRUE(host.tasks.empty());
    EXPECT_FALSE(std::filesystem::exists(h.ctx->channelFile.file));
    closes.started();
    host.runTasks();
    EXPECT_THAT(host.endings, ElementsAre(Ending::Saved));
    EXPECT_TRUE(std::filesystem::exists(h.ctx->channelFile.file));
}

// A request inside a handler (its message box, dialog or the scan's progress box lets it in)
// waits for the outermost handler to return, then runs once.
TEST(CloseRequests, ARequestInsideAHandlerWaitsForTheOutermostToReturn) {
    Running r;
    runHandler(r.h.errors, [&] {
        runHandler(r.h.errors, [&] {
            r.closes.request(CloseFrom::Panel);
            r.closes.request(CloseFrom::VideoWindow);
        });
        EXPECT_TRUE(r.host.tasks.empty());  // the outer handler still runs
        EXPECT_FALSE(std::filesystem::exists(r.h.ctx->channelFile.file));
    });
    ASSERT_EQ(r.host.tasks.size(), 1u);
    r.host.runTasks();
    EXPECT_THAT(r.host.endings, ElementsAre(Ending::Saved));
    EXPECT_TRUE(std::filesystem::exists(r.h.ctx->channelFile.file));
    EXPECT_EQ(r.host.loopsLeft, 0);  // a window's close leaves the user's boxes alone
}

TEST(CloseRequests, ASignalInsideAHandlerDismissesItsBoxesAndRunsAfterIt) {
    Running r;
    runHandler(r.h.errors, [&] { r.closes.request(CloseFrom::Signal); });
    EXPECT_EQ(r.host.loopsLeft, 1);
    r.host.runTasks();
    EXPECT_THAT(r.host.endings, ElementsAre(Ending::Saved));
}

// A CH.dat that cannot be written must not keep the program from ending.
TEST(CloseRequests, AFailedSaveAsksWhetherToCloseWithoutSaving) {
    struct Case {
        const char* name;
        CloseFrom from;
        bool answer;
        int asked;
        std::vector<Ending> endings;
    };
    for (const Case& c : {Case{"yes", CloseFrom::Panel, true, 1, {Ending::WithoutSaving}},
                          Case{"no", CloseFrom::VideoWindow, false, 1, {}},
                          Case{"signal", CloseFrom::Signal, true, 0, {Ending::WithoutSaving}}}) {
        SCOPED_TRACE(c.name);
        Running r;
        const std::filesystem::path folder = r.h.ctx->channelFile.file.parent_path();
        std::filesystem::create_directories(folder.parent_path());
        std::ofstream(folder) << "in the way";
        r.host.answer = c.answer;
        r.closes.request(c.from);

        EXPECT_EQ(r.host.asked, c.asked);
        EXPECT_EQ(r.host.endings, c.endings);
        // A signal's close says it on the standard error output; a window's shows the box.
        ErrorReport& shown = c.from == CloseFrom::Signal ? r.host.console() : r.h.errors;
        EXPECT_THAT(static_cast<test::RecordingErrors&>(shown).messages,
                    ElementsAre("Invalid filename."));
        EXPECT_EQ(readFile(folder),
                  (std::vector<uint8_t>{'i', 'n', ' ', 't', 'h', 'e', ' ', 'w', 'a', 'y'}));
        if (c.endings.empty()) {
            // Still running: a later close, once the file can be written, saves.
            std::filesystem::remove(folder);
            r.closes.request(CloseFrom::Panel);
            EXPECT_THAT(r.host.endings, ElementsAre(Ending::Saved));
        }
    }
}

TEST(CloseRequests, ASignalWhileTheQuestionIsOpenEndsWithoutSaving) {
    Running r;
    std::filesystem::path folder = r.h.ctx->channelFile.file.parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    r.host.answer = false;
    r.host.duringQuestion = [&] {
        r.closes.request(CloseFrom::Panel);  // does nothing
        r.closes.request(CloseFrom::Signal);
    };
    r.closes.request(CloseFrom::Panel);
    EXPECT_EQ(r.host.loopsLeft, 1);
    EXPECT_THAT(r.host.endings, ElementsAre(Ending::WithoutSaving));
}

}  // namespace
}  // namespace efir
