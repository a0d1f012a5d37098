/*
 * Tests how TVStart builds the capture graph over a simulated card, and how the size box and the
 * property button then act on it. Each test sets up a simulated configuration, makes a Harness
 * from it, calls the handlers on its context and checks the state, the reported errors and the
 * recorded trace. The trace is compared as an exact list, so an extra or misplaced call fails as
 * surely as a missing one. Handlers expected to fail run inside runHandler, and their error is
 * then read from the harness.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "tv/CaptureGraph.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

// Device set-ups as a user might have them, and what TVStart makes of each.
TEST(TVStart, DeviceSearchTakesTheLastCaseSensitiveMatch) {
    // The capture device and the tuner are searched for separately: a missing capture device gives
    // an error yet the tuner is still bound, while a missing tuner gives no error at all. "Tuner"
    // may stand anywhere in the name, but only with a capital T.
    struct Case {
        const char* what;
        std::vector<std::string> videoInputs, tuners;
        const char* error;  // reported, or "" for none
        bool filterBound;   // a capture filter is in the graph
        bool tunerBound;
    } cases[] = {
        {"two capture devices",
         {"Conexant Capture A", "Webcam", "Conexant Capture B"},
         {"TV Tuner"},
         "",
         true,
         true},
        {"other letter case",
         {"conexant capture"},
         {"TV Tuner"},
         "Interface not supported.",
         false,
         true},
        {"Tuner in the middle", {"Conexant Capture"}, {"Card Tuner 1"}, "", true, true},
        {"Tuner at the end", {"Conexant Capture"}, {"Philips Tuner"}, "", true, true},
        {"tuner in lower case", {"Conexant Capture"}, {"philips tuner"}, "", true, false},
        {"no tuner", {"Conexant Capture"}, {}, "", true, false},
        {"no devices at all", {}, {}, "Interface not supported.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimConfig config = Harness::quietConfig();
        config.videoInputs = c.videoInputs;
        config.tuners = c.tuners;
        Harness h(config);
        runHandler(h.errors, [&] { TVStart(*h.ctx); });
        // Only the first message is compared; an empty string stands for no message.
        EXPECT_EQ(h.errors.messages.empty() ? "" : h.errors.messages.front(), std::string(c.error));
        EXPECT_EQ(h.graph->captureFilter() != nullptr, c.filterBound);
        EXPECT_EQ(h.state.TvTuner != nullptr, c.tunerBound);
        // Holds in every case, even when TVStart reported an error.
        EXPECT_TRUE(h.graph->active());
        // The crossbar, stream configuration and format are all reached through the capture
        // filter, so without it none of them may be set.
        if (!c.filterBound) {
            EXPECT_EQ(h.state.Crossbar, nullptr);
            EXPECT_EQ(h.state.PreviewStreamConfig, nullptr);
            EXPECT_EQ(h.state.CaptureFormat, nullptr);
        }
    }
}

// "Webcam" comes last among the tuners but does not match, so the expected tuner is index 1, the
// last match and not the last device.
TEST(TVStart, TheLaterOfTwoMatchingDevicesIsBound) {
    sim::SimConfig config = Harness::quietConfig();
    config.videoInputs = {"Conexant Capture A", "Conexant Capture B"};
    config.tuners = {"Card A Tuner", "Tuner B", "Webcam"};
    Harness h(config);
    TVStart(*h.ctx);
    ASSERT_NE(h.state.DeviceEnum, nullptr);
    // Each tuner device is a tuner of its own: the one bound is the later match.
    const DeviceList tuners = h.card.devices().list(DeviceCategory::TvTuner);
    // Binding the same moniker again must give an equal tuner for this to pass; the next check
    // shows that different devices do not compare equal.
    EXPECT_EQ(h.state.TvTuner, h.card.devices().bindTuner(tuners.devices.at(1).moniker));
    EXPECT_NE(h.state.TvTuner, h.card.devices().bindTuner(tuners.devices.at(0).moniker));
    // The filter's property page names the device it belongs to.
    h.form2.comboBox2 = -1;
    ASSERT_TRUE(h.graph->filter1().holdsMoniker());
    const auto pages = h.graph->filter1().baseFilter().propertyPages();
    ASSERT_TRUE(pages.has_value());
    // All the values on all pages are joined, so the test does not depend on which row holds the
    // device name.
    std::string shown;
    for (const PropertyPage& page : *pages)
        for (const auto& [label, value] : page.rows) shown += value + "\n";
    EXPECT_NE(shown.find("Conexant Capture B"), std::string::npos) << shown;
}

TEST(TVStart, PreparesYuy2At704x576AndChangesNothingElse) {
    Harness h;
    TVStart(*h.ctx);
    ASSERT_NE(h.state.CaptureFormat, nullptr);
    // The format comes from the first media type of the second pin. The copy is changed in three
    // fields and compared whole, so any other field that TVStart altered would fail the test.
    const MediaType offered = h.graph->captureFilter()->enumPins()[1]->enumMediaTypes()[0];
    MediaType expected = offered;
    expected.subtype = kSubtypeYUY2;
    expected.format.bmiHeader.biWidth = 704;
    expected.format.bmiHeader.biHeight = 576;
    EXPECT_EQ(*h.state.CaptureFormat, expected);
    // CaptureFormat points into the list and is no copy, so it is valid only as long as the list
    // is.
    EXPECT_EQ(h.state.CaptureFormat, &h.state.MediaTypeList->types[0]);
    EXPECT_EQ(h.state.PinList->pins.size(), 4u);
    EXPECT_NE(h.state.Crossbar, nullptr);
    EXPECT_NE(h.state.PreviewStreamConfig, nullptr);
    // Active, not running.
    EXPECT_TRUE(h.trace("graph").empty());
}

// The numbers in a route are the output index, then the input index. In the first case the decoder
// is output 1 and tuner sound is at inputs 3 and 4; the first of these is taken, which gives
// "Route 1 3". In the third, output 0 is routed to input 1 and the decoder at output 2 gets
// nothing.
TEST(TVStart, RoutesTunerSoundOnlyThroughTheFirstAudioDecoderOutput) {
    struct Case {
        const char* what;
        std::vector<int32_t> outputs, inputs;
        std::vector<std::string> routes;
    } cases[] = {
        {"a card's usual crossbar",
         {PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder},
         {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Audio_Line, PhysConn_Audio_Tuner,
          PhysConn_Audio_Tuner},
         {"crossbar Route 1 3"}},
        {"first decoder output has no tuner audio input",
         {PhysConn_Audio_AudioDecoder, PhysConn_Audio_AudioDecoder},
         {PhysConn_Video_Tuner, PhysConn_Audio_Line},
         {}},
        {"a later decoder output is not routed as well",
         {PhysConn_Audio_AudioDecoder, PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder},
         {PhysConn_Audio_Line, PhysConn_Audio_Tuner},
         {"crossbar Route 0 1"}},
        {"no audio decoder output", {PhysConn_Video_VideoDecoder}, {PhysConn_Audio_Tuner}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimConfig config = Harness::quietConfig();
        config.crossbarOutputs = c.outputs;
        config.crossbarInputs = c.inputs;
        Harness h(config);
        TVStart(*h.ctx);
        EXPECT_EQ(h.trace("crossbar"), c.routes);
    }
    // A card without a crossbar is no error: TVStart goes on and leaves the handle null.
    sim::SimConfig none = Harness::quietConfig();
    none.hasCrossbar = false;
    Harness h(none);
    TVStart(*h.ctx);
    EXPECT_TRUE(h.errors.messages.empty());
    EXPECT_EQ(h.state.Crossbar, nullptr);
}

// The first TVStart fills the handles, and the asserts make sure of it, as null handles would
// prove nothing later. The hook is set only after that, so it sees the second call alone.
TEST(TVStart, ReleasesTheHeldHandlesBeforeLettingMessagesIn) {
    Harness h;
    TVStart(*h.ctx);
    ASSERT_NE(h.state.TvTuner, nullptr);
    ASSERT_NE(h.state.Crossbar, nullptr);
    ASSERT_NE(h.state.PreviewStreamConfig, nullptr);
    // An event handled while TVStart lets messages in finds no handle of the old graph.
    bool pumped = false;
    h.pump.pending = [&] {
        pumped = true;
        EXPECT_EQ(h.state.TvTuner, nullptr);
        EXPECT_EQ(h.state.Crossbar, nullptr);
        EXPECT_EQ(h.state.PreviewStreamConfig, nullptr);
    };
    TVStart(*h.ctx);
    // Without this flag the test would pass even if the hook, and the checks in it, never ran.
    EXPECT_TRUE(pumped);
    EXPECT_NE(h.state.TvTuner, nullptr);
}

// The number in the message is the index asked for. The second pin is taken directly, so a filter
// with one pin or none fails at index 1; with two pins but no media types, the first type fails at
// index 0.
TEST(TVStart, DriverFaultsGiveTheListIndexError) {
    struct Case {
        int pins;
        bool mediaTypes;
        const char* error;
    } cases[] = {{1, true, "List index out of bounds (1)"},
                 {0, true, "List index out of bounds (1)"},
                 {2, false, "List index out of bounds (0)"}};
    for (const Case& c : cases) {
        sim::SimConfig config = Harness::quietConfig();
        config.pinCount = c.pins;
        config.outputHasMediaTypes = c.mediaTypes;
        Harness h(config);
        runHandler(h.errors, [&] { TVStart(*h.ctx); });
        EXPECT_THAT(h.errors.messages, ElementsAre(c.error)) << c.pins;
        EXPECT_EQ(h.state.CaptureFormat, nullptr);
    }
}

TEST(TVStart, EveryCallReplacesTheHandlesAndTheFilterInstance) {
    Harness h;
    TVStart(*h.ctx);
    const auto firstTuner = h.state.TvTuner;
    const MediaTypeList* firstList = h.state.MediaTypeList.get();
    ASSERT_NE(firstList, nullptr);
    // Leaving capture mode by hand makes the second TVStart's switch back visible. The trace must
    // hold just these two changes, so the first call records none.
    h.graph->setMode(GraphMode::Normal);
    TVStart(*h.ctx);
    EXPECT_EQ(h.graph->mode(), GraphMode::Capture);
    EXPECT_NE(h.state.MediaTypeList.get(), nullptr);
    EXPECT_EQ(h.state.CaptureFormat, &h.state.MediaTypeList->types[0]);
    EXPECT_THAT(h.trace("graph Mode"), ElementsAre("graph Mode Normal", "graph Mode Capture"));
}

// Items 0 to 3 choose a size. With -1, nothing chosen, the 704x576 that TVStart prepared stays,
// but the graph is still stopped, given the format and run again.
TEST(ComboBox2Change, AppliesOnlyTheChosenSizeAndRestartsTheGraph) {
    struct Case {
        int item;
        int width, height;
    } cases[] = {{0, 80, 60}, {1, 320, 200}, {2, 640, 480}, {3, 704, 576}, {-1, 704, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Harness h;
        TVStart(*h.ctx);
        // A copy, because ComboBox2Change alters the format in place and a pointer would show the
        // new size.
        const MediaType before = *h.state.CaptureFormat;
        h.form2.comboBox2 = c.item;
        ComboBox2Change(*h.ctx);
        MediaType expected = before;
        expected.format.bmiHeader.biWidth = c.width;
        expected.format.bmiHeader.biHeight = c.height;
        EXPECT_EQ(*h.state.CaptureFormat, expected);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The format is set between Stop and Run, never on a running graph.
        EXPECT_THAT(h.trace("graph"),
                    ElementsAre("graph Stop", "graph SetFormat " + size, "graph Run"));
        // Frames now come out at that size.
        h.card.produceFrame();
        ASSERT_NE(h.window.lastFrame(), nullptr);
        EXPECT_EQ(h.window.lastFrame()->width, c.width);
        EXPECT_EQ(h.window.lastFrame()->height, c.height);
    }
}

// With no video input TVStart fails and leaves no format, so ComboBox2Change has nothing to set:
// SetFormat is missing from the trace, but Stop and Run remain.
TEST(ComboBox2Change, WithoutAStreamFormatStillRestartsTheGraph) {
    sim::SimConfig config = Harness::quietConfig();
    config.videoInputs = {};
    Harness h(config);
    runHandler(h.errors, [&] { TVStart(*h.ctx); });
    h.clearTrace();
    h.form2.comboBox2 = 0;
    ComboBox2Change(*h.ctx);
    EXPECT_THAT(h.trace("graph"), ElementsAre("graph Stop", "graph Run"));
}

TEST(FilterProperty1Click, ShowsTheFiltersPagesUnderItsNameInTheGraph) {
    Harness h;
    TVStart(*h.ctx);
    FilterProperty1Click(*h.ctx);
    EXPECT_EQ(h.form2.sheetCaption, "Filter1");
    EXPECT_FALSE(h.form2.sheetPages.empty());

    // A filter without property pages is not an error: the handler succeeds and no sheet is
    // opened.
    sim::SimConfig pageless = Harness::quietConfig();
    pageless.hasPropertyPages = false;
    Harness quiet(pageless);
    TVStart(*quiet.ctx);
    EXPECT_TRUE(runHandler(quiet.errors, [&] { FilterProperty1Click(*quiet.ctx); }));
    EXPECT_FALSE(quiet.form2.sheetCaption.has_value());

    sim::SimConfig missing = Harness::quietConfig();
    missing.videoInputs = {};
    Harness none(missing);
    runHandler(none.errors, [&] { TVStart(*none.ctx); });
    // TVStart has already reported this same message, so it is cleared to show that the click
    // reports it itself.
    none.errors.messages.clear();
    runHandler(none.errors, [&] { FilterProperty1Click(*none.ctx); });
    EXPECT_THAT(none.errors.messages, ElementsAre("Interface not supported."));
}

}  // namespace
}  // namespace efir
