/*
 * Drives a simulated capture card through the interfaces a program would use: device lists and
 * binds, the tuner, stream formats, the crossbar, I2C and the frame stream. Most tests build a
 * SimCard with its frame thread off, render the preview into a recording sink, set the graph
 * running and pull single frames with produceFrame. The streaming tests turn the thread on and
 * wait on the sink instead. Results are read back from the recorded frames, from the filter's
 * property pages and from the card's call trace. The sink has to outlive the card, because the
 * card's thread may deliver to it until the card is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/TvTuner.h"
#include "platform/sim/SimCard.h"
#include "platform/sim/SimCrossbar.h"
#include "platform/sim/SimI2cBus.h"
#include "radio/IoWdm.h"
#include "support/OwnedFrame.h"

namespace efir::sim {
namespace {

// With frameThread off a frame comes only from produceFrame, on the test's own thread, so a count
// can be checked straight after the call without waiting.
SimConfig quietConfig() {
    SimConfig config;
    config.frameThread = false;
    config.audioOutput = false;
    config.autoTuneMilliseconds = 0;
    return config;
}

// Keeps a copy of every frame presented to it. With the frame thread on, present runs on the
// card's thread while the test reads, so each access to frames_ takes mutex_.
class RecordingSink : public VideoSink {
  public:
    void present(std::shared_ptr<const VideoFrame> frame) override {
        std::lock_guard lock(mutex_);
        // Stores what ownedCopy makes of the frame, not the pointer handed in, so tests can
        // compare frames long after they were delivered.
        frames_.push_back(test::ownedCopy(*frame));
        arrived_.notify_all();
    }
    // Does nothing, so recorded frames stay and count() never goes down. Tests use an earlier
    // count as an index into all().
    void clear() override {}

    size_t count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    std::shared_ptr<const VideoFrame> last() const {
        std::lock_guard lock(mutex_);
        // Null until the first frame arrives. Callers that dereference the result must have
        // produced or waited for a frame first.
        return frames_.empty() ? nullptr : frames_.back();
    }
    std::vector<std::shared_ptr<const VideoFrame>> all() const {
        // Returns a copy of the list, so the caller can walk it while further frames are being
        // added.
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // Waits until n frames have arrived in total since the sink was made, not n more from now; to
    // wait for more, add to count(). Returns false if ten seconds pass first.
    bool waitFor(size_t n) {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock before sleeping and after each wake-up, so
        // frames that arrived earlier count and a spurious wake-up does not end the wait.
        return arrived_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return frames_.size() >= n; });
    }

  private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::shared_ptr<const VideoFrame>> frames_;
};

// Every frame pixel's chroma is neutral: snow (or a grey picture), no test card.
bool neutralChroma(const VideoFrame& f) {
    // YUY2 stores two pixels as Y U Y V, so the chroma bytes are those at odd offsets. Luma at the
    // even offsets is left free to vary, as it does in snow.
    for (size_t i = 1; i < f.data.size(); i += 2)
        if (f.data[i] != 128) return false;
    return true;
}

// Every pixel of every other line from first on is white (the flash), or of every line.
bool linesWhite(const VideoFrame& f, int first, int every) {
    for (int y = first; y < f.height; y += every) {
        const uint8_t* row = f.data.data() + static_cast<size_t>(y) * f.stride;
        // x counts bytes, two to a pixel: a luma byte, 235 for white in video range, then a chroma
        // byte, 128 for no colour.
        for (int x = 0; x < f.width * 2; x += 2)
            if (row[x] != 235 || row[x + 1] != 128) return false;
    }
    return true;
}
bool allWhite(const VideoFrame& f) {
    return linesWhite(f, 0, 1);
}

// One frame period in the unit of captureTime: 1'000'000'000 ns / 25 frames.
constexpr int64_t kFrameNs = 40'000'000;

// A card with its first video device bound, as the graph would have it.
class SimCardFixture : public testing::Test {
  protected:
    // Derived fixtures pass their own configuration here, since the card is built from it once and
    // the filter is bound right after.
    explicit SimCardFixture(SimConfig config = quietConfig()) : card(std::move(config)) {}

    // Lists the devices anew on each call. at() throws when the configuration has fewer devices,
    // which fails the test instead of reading past the end.
    Moniker videoMoniker(size_t i = 0) {
        return card.devices().list(DeviceCategory::VideoInput).devices.at(i).moniker;
    }
    Moniker tunerMoniker(size_t i = 0) {
        return card.devices().list(DeviceCategory::TvTuner).devices.at(i).moniker;
    }
    // Binds again on every call. Tests that call tuner() repeatedly rely on the tuned state living
    // in the card and not in the bound object.
    std::shared_ptr<TvTuner> tuner() { return card.devices().bindTuner(tunerMoniker()); }
    // The sink is rendered before the graph runs, because a running graph without a rendered
    // preview has nowhere to send frames.
    void startPreview() {
        card.renderPreviewStream(*filter, sink);
        card.graphStateChanged(filter.get(), GraphState::Running);
    }
    // Fetches the pages afresh each time, so the value is the card's state now. Returns the first
    // row that matches; value() throws if the filter offers no pages at all.
    std::string pageValue(const std::string& title, const std::string& label) {
        const std::vector<PropertyPage> pages = filter->propertyPages().value();
        for (const PropertyPage& page : pages)
            if (page.title == title)
                for (const auto& [l, v] : page.rows)
                    if (l == label) return v;
        // Names the page and label sought, so a failed comparison shows what was absent and cannot
        // be mistaken for an empty value.
        return "<missing " + title + "/" + label + ">";
    }

    RecordingSink sink;  // before the card: frames may reach it until the card is gone
    SimCard card;
    // Declared after the card because its initializer calls it, and members are initialized in
    // order of declaration. It is also released before the card is destroyed.
    std::shared_ptr<CaptureFilter> filter = card.bindCaptureFilter(videoMoniker());
};

// Names must come back in the configured order and spelling. Two inputs that differ only in letter
// case remain two devices.
TEST(SimCardDevices, ListsFollowTheConfigurationVerbatim) {
    struct Case {
        std::vector<std::string> videoInputs, tuners;
    } cases[] = {
        {{}, {}},
        {{"Conexant Capture"}, {"Conexant TV Tuner"}},
        {{"USB Camera", "Conexant Capture", "conexant capture"},
         {"Radio", "Philips TUNER", "Tuner 2"}},
    };
    for (const auto& c : cases) {
        SimConfig config = quietConfig();
        config.videoInputs = c.videoInputs;
        config.tuners = c.tuners;
        SimCard card(config);
        // Shared by both categories, so a tuner may not reuse the moniker of a video input either.
        std::set<std::string> ids;
        for (auto [category, names] : {std::pair{DeviceCategory::VideoInput, c.videoInputs},
                                       std::pair{DeviceCategory::TvTuner, c.tuners}}) {
            const DeviceList list = card.devices().list(category);
            // Stops here on a wrong size, because the loop below indexes the list by the
            // configured names.
            ASSERT_EQ(list.devices.size(), names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(list.devices[i].friendlyName, names[i]);
                EXPECT_TRUE(ids.insert(list.devices[i].moniker.id).second)
                    << "moniker used twice: " << list.devices[i].moniker.id;
            }
            // Listing again names the same devices.
            EXPECT_EQ(card.devices().list(category).devices.size(), names.size());
        }
    }
}

// A moniker offered to the wrong kind of bind must give null, not a device of the other kind. Two
// devices of each kind show that this holds beyond the first.
TEST(SimCardDevices, EachMonikerBindsOnlyItsOwnKind) {
    SimConfig config = quietConfig();
    config.videoInputs = {"Conexant Capture A", "Conexant Capture B"};
    config.tuners = {"Tuner A", "Tuner B"};
    SimCard card(config);
    const DeviceList video = card.devices().list(DeviceCategory::VideoInput);
    const DeviceList tuners = card.devices().list(DeviceCategory::TvTuner);
    for (const DeviceEntry& d : video.devices) {
        EXPECT_NE(card.bindCaptureFilter(d.moniker), nullptr) << d.moniker.id;
        EXPECT_EQ(card.devices().bindTuner(d.moniker), nullptr) << d.moniker.id;
    }
    for (const DeviceEntry& d : tuners.devices) {
        EXPECT_NE(card.devices().bindTuner(d.moniker), nullptr) << d.moniker.id;
        EXPECT_EQ(card.bindCaptureFilter(d.moniker), nullptr) << d.moniker.id;
    }
    // With two video inputs and two tuners configured, none of these ids names a device, so both
    // binds return null.
    for (const Moniker& m : {Moniker{""}, Moniker{"sim:video:2"}, Moniker{"sim:tuner:9"}}) {
        EXPECT_EQ(card.bindCaptureFilter(m), nullptr) << m.id;
        EXPECT_EQ(card.devices().bindTuner(m), nullptr) << m.id;
    }
}

using SimCardTuner = SimCardFixture;

// Each tuner() call is a new bind, yet the filter's page follows whichever bind tuned last: 21,
// then 6.
TEST_F(SimCardTuner, EveryBindDrivesTheOneTuner) {
    tuner()->putChannel(21, 0, 0);
    EXPECT_EQ(pageValue("Tuner", "Channel"), "21");
    tuner()->putChannel(6, 0, 0);  // a later bind, as the next TVStart makes
    EXPECT_EQ(pageValue("Tuner", "Channel"), "6");
    EXPECT_EQ(pageValue("Tuner", "Vision carrier"), "175.25 MHz");
}

// The trace records the arguments as passed and, for calls that return something, the result: the
// last number of "AutoTune 21 1" is the found flag, 1 for a station and 0 for none.
TEST_F(SimCardTuner, CallsAreTracedExactly) {
    auto t = tuner();
    int32_t lowest = 0, highest = 0, found = -1;
    // Empties the trace so that the comparison below covers these calls alone, whatever was
    // written before them.
    card.trace().clear();
    t->putMode(kTunerModeTV);
    t->putCountryCode(7);
    t->putInputType(0, kTunerInputAntenna);
    t->putChannel(6, 0, 0);
    t->channelMinMax(lowest, highest);
    t->autoTune(21, found);
    t->autoTune(22, found);
    // Channel 70 is outside 1 to 69 and will not be tuned, yet the call is still traced. The
    // crossbar and the stream format differ here: they leave refused calls out.
    t->putChannel(70, -1, -1);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 69);
    EXPECT_EQ(card.trace().lines(),
              (std::vector<std::string>{"tuner put_Mode 1", "tuner put_CountryCode 7",
                                        "tuner put_InputType 0 1", "tuner put_Channel 6 0 0",
                                        "tuner ChannelMinMax 1 69", "tuner AutoTune 21 1",
                                        "tuner AutoTune 22 0", "tuner put_Channel 70 -1 -1"}));
}

// Scans as a program would, from the lowest to the highest channel inclusive, so stations on the
// two end channels 1 and 69 must both be found.
TEST(SimCardScan, AutoTuneFindsExactlyTheStationsOnThePlan) {
    SimConfig config = quietConfig();
    // 15 lies in the gap between the bands: listed, but never on the air.
    config.tvStations = {{1, "PERVY"}, {12, "DOZHD"}, {15, "GAP"}, {21, "TNT"}, {69, "LAST"}};
    SimCard card(config);
    auto tuner =
        card.devices().bindTuner(card.devices().list(DeviceCategory::TvTuner).devices[0].moniker);
    int32_t lowest = 0, highest = 0;
    tuner->channelMinMax(lowest, highest);
    std::vector<int32_t> found;
    for (int32_t c = lowest; c <= highest; ++c) {
        // Starts at a value autoTune may not return, so a call that leaves the flag unwritten is
        // caught by the assertion below.
        int32_t flag = -1;
        tuner->autoTune(c, flag);
        ASSERT_TRUE(flag == 0 || flag == 1) << c;
        if (flag == 1) found.push_back(c);
    }
    EXPECT_EQ(found, (std::vector<int32_t>{1, 12, 21, 69}));
    // Outside the range nothing is found.
    for (int32_t c : {0, 70, -3}) {
        // Again preset to -1: an out-of-range search has to write 0, not leave the flag alone.
        int32_t flag = -1;
        tuner->autoTune(c, flag);
        EXPECT_EQ(flag, 0) << c;
    }
}

// Sets valid values first, then offers a bad one for each, and expects the pages to show the valid
// ones still.
TEST_F(SimCardTuner, RefusedValuesLeaveTheTunerAsItWas) {
    auto t = tuner();
    t->putChannel(21, 0, 0);
    t->putCountryCode(7);
    t->putInputType(0, kTunerInputAntenna);
    for (int32_t c : {0, 70, -1, 1000}) t->putChannel(c, 0, 0);
    int32_t found = -1;
    // A search is checked too: one outside the range must not move the tuner off channel 21.
    t->autoTune(70, found);
    t->putCountryCode(1);   // the card has the one frequency table
    t->putInputType(1, 0);  // there is one input
    t->putInputType(0, 5);  // no such input type
    EXPECT_EQ(pageValue("Tuner", "Channel"), "21");
    EXPECT_EQ(pageValue("Tuner", "Signal"), "Present");
    EXPECT_EQ(pageValue("Tuner", "Country code"), "7");
    EXPECT_EQ(pageValue("Tuner", "Input type"), "Antenna");
}

// No channel is put here, so the picture and the page show the state the card starts in.
TEST_F(SimCardFixture, PowersOnShowingChannelOne) {
    startPreview();
    card.produceFrame();
    // Exactly one frame for one produceFrame call, already delivered when the call returns.
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_FALSE(neutralChroma(*sink.last())) << "channel 1 has a station: a test card";
    EXPECT_EQ(pageValue("Tuner", "Channel"), "1");
}

TEST_F(SimCardFixture, PictureFollowsTheTunedChannel) {
    startPreview();
    // Channels 20 and 22 sit either side of the station on 21, so a station must show on its own
    // channel and not on its neighbours. The last row returns to channel 1 after the others.
    struct Case {
        int32_t channel;
        bool station;
    } cases[] = {{21, true}, {13, false}, {20, false}, {22, false}, {57, true}, {1, true}};
    for (const auto& c : cases) {
        tuner()->putChannel(c.channel, 0, 0);
        card.produceFrame();
        EXPECT_EQ(neutralChroma(*sink.last()), !c.station) << c.channel;
    }
    // Snow changes from frame to frame.
    tuner()->putChannel(13, 0, 0);
    card.produceFrame();
    const auto first = sink.last();
    card.produceFrame();
    // Compares the pixel bytes of two frames pulled on the same empty channel; a repeated snow
    // picture would make them equal.
    EXPECT_NE(first->data, sink.last()->data);
}

// Pin 1 is the output whose media types the other tests take as their starting format, so its
// place and the order of its types matter to them.
TEST_F(SimCardFixture, FiltersPinsInTheDriversOrder) {
    const auto pins = filter->enumPins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[0]->name(), "Analog Video In");
    EXPECT_EQ(pins[0]->direction(), PinDirection::Input);
    EXPECT_EQ(pins[1]->direction(), PinDirection::Output);

    const auto types = pins[1]->enumMediaTypes();
    ASSERT_GE(types.size(), 2u);
    const MediaType& mt = types[0];
    EXPECT_EQ(mt.majortype, MajorType::Video);
    EXPECT_EQ(mt.subtype, kSubtypeYUY2);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_FALSE(mt.bTemporalCompression);
    // 704 * 576 pixels at two bytes each: 811'008 bytes.
    EXPECT_EQ(mt.lSampleSize, 704u * 576 * 2);
    const VideoInfoHeader& vih = mt.format;
    EXPECT_EQ(vih.rcSource, (Rect{0, 0, 704, 576}));
    EXPECT_EQ(vih.rcTarget, (Rect{0, 0, 704, 576}));
    // Bits per second: 811'008 bytes * 8 * 25 frames = 162'201'600.
    EXPECT_EQ(vih.dwBitRate, 704u * 576 * 16 * 25);
    // In units of 100 ns, so 400000 is 40 ms, the same period as kFrameNs.
    EXPECT_EQ(vih.AvgTimePerFrame, 400000);
    // The size in bytes of the BITMAPINFOHEADER structure itself, without the picture.
    EXPECT_EQ(vih.bmiHeader.biSize, 40u);
    EXPECT_EQ(vih.bmiHeader.biWidth, 704);
    EXPECT_EQ(vih.bmiHeader.biHeight, 576);
    EXPECT_EQ(vih.bmiHeader.biPlanes, 1);
    EXPECT_EQ(vih.bmiHeader.biBitCount, 16);
    EXPECT_EQ(vih.bmiHeader.biCompression, kSubtypeYUY2);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 704u * 576 * 2);
    // Every offered format is one the stream accepts.
    for (const MediaType& offered : types) {
        EXPECT_EQ(offered.subtype, kSubtypeYUY2);
        // Both fields state the size of one uncompressed picture, so they must agree in each
        // offered type and not just in the first.
        EXPECT_EQ(offered.lSampleSize, offered.format.bmiHeader.biSizeImage);
    }
}

// Each option can be missing on its own: an absent decoder shows as a null pointer, absent pages
// or kernel streaming handle as an empty optional.
TEST(SimCardFaults, DriverShapesTheConfigurationAsks) {
    struct Case {
        int pinCount;
        bool mediaTypes, decoder, pages, ks;
    } cases[] = {{1, true, true, true, true},
                 {2, false, false, false, false},
                 {7, true, false, true, false}};
    for (const auto& c : cases) {
        SimConfig config = quietConfig();
        config.pinCount = c.pinCount;
        config.outputHasMediaTypes = c.mediaTypes;
        config.hasAnalogVideoDecoder = c.decoder;
        config.hasPropertyPages = c.pages;
        config.hasKsObject = c.ks;
        SimCard card(config);
        auto filter = card.bindCaptureFilter(
            card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
        const auto pins = filter->enumPins();
        ASSERT_EQ(pins.size(), size_t(c.pinCount));
        // With a single pin there is no pins[1] to ask for media types.
        if (c.pinCount > 1) {
            EXPECT_EQ(pins[1]->enumMediaTypes().empty(), !c.mediaTypes);
        }
        EXPECT_EQ(filter->analogVideoDecoder() != nullptr, c.decoder);
        EXPECT_EQ(filter->propertyPages().has_value(), c.pages);
        EXPECT_EQ(filter->ksObjectHandle().has_value(), c.ks);
    }
}

// The handle belongs to one filter instance: it works from the bind until filterRemoved, and the
// next bind gets a different one.
TEST_F(SimCardFixture, EveryBindIsANewInstanceWithItsOwnHandle) {
    const DeviceHandle first = filter->ksObjectHandle().value();
    const std::array<uint8_t, 2> divider{0x0C, 0x8E};
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(WriteI2C(card.deviceIo(), first, 0xC2, divider, 2));

    card.filterRemoved(*filter);
    auto second = card.bindCaptureFilter(videoMoniker());
    // The old instance is still held by filter, so two live objects are compared and the new one
    // cannot have taken over its address.
    ASSERT_NE(second, filter);
    const DeviceHandle next = second->ksObjectHandle().value();
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, first);
    // The new handle is used before the old one is tried, which shows that the I2C path works and
    // that only the old handle is dead.
    EXPECT_TRUE(WriteI2C(card.deviceIo(), next, 0xC2, divider, 2));
    // The removed instance's handle reaches nothing any more.
    EXPECT_FALSE(WriteI2C(card.deviceIo(), first, 0xC2, divider, 2));
    // Read straight after the failed write, before another call can replace the error.
    EXPECT_EQ(card.deviceIo().getLastError(), ERROR_INVALID_HANDLE);
}

// A format set while the graph runs takes effect with the next frame, without a stop or a new
// render.
TEST_F(SimCardFixture, FramesComeAtTheSizeSetOnTheStream) {
    const MediaType offered = filter->enumPins()[1]->enumMediaTypes()[0];
    auto config = card.findPreviewStreamConfig(*filter);
    ASSERT_NE(config, nullptr);
    startPreview();
    // Includes both ends of the accepted range: 2x1, the smallest even width and height, and
    // 1920x1152, beyond which 1922 or 1153 is refused.
    struct Case {
        int32_t width, height;
    } cases[] = {{704, 576}, {80, 60}, {320, 200}, {640, 480}, {2, 1}, {1920, 1152}};
    for (const auto& c : cases) {
        // As the program does: the pin's first type with only the size changed.
        MediaType type = offered;
        type.format.bmiHeader.biWidth = c.width;
        type.format.bmiHeader.biHeight = c.height;
        // Cleared in each round so that the trace can be compared as a whole: one SetFormat line
        // and nothing from producing the frame.
        card.trace().clear();
        config->setFormat(type);
        card.produceFrame();
        const auto frame = sink.last();
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        // Rows are packed with no padding: 80x60 gives 9600 bytes. The size follows width and
        // height, although the type still carries the byte counts of 704x576.
        EXPECT_EQ(frame->data.size(), size_t(c.width) * c.height * 2);
        EXPECT_EQ(card.trace().lines(),
                  std::vector<std::string>{"graph SetFormat " + std::to_string(c.width) + "x" +
                                           std::to_string(c.height)});
        EXPECT_EQ(pageValue("Video Format", "Frame size"),
                  std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

TEST_F(SimCardFixture, RefusedFormatsLeaveTheSizeAsItWas) {
    const MediaType offered = filter->enumPins()[1]->enumMediaTypes()[0];
    auto config = card.findPreviewStreamConfig(*filter);
    MediaType small = offered;
    // A size other than the native one is set first, so a refusal that fell back to 704x576 would
    // be noticed as well.
    small.format.bmiHeader.biWidth = 320;
    small.format.bmiHeader.biHeight = 200;
    config->setFormat(small);
    startPreview();
    // Each row has a single thing wrong. The odd width fails because YUY2 pixels come in pairs
    // that share their chroma, and 1922 is even so that only the width limit can refuse it.
    struct Case {
        const char* what;
        uint32_t subtype;
        MajorType major;
        int32_t width, height;
    } cases[] = {
        {"UYVY", kSubtypeUYVY, MajorType::Video, 640, 480},
        {"RGB24", kSubtypeRGB24, MajorType::Video, 640, 480},
        {"audio", kSubtypeYUY2, MajorType::Audio, 640, 480},
        {"odd width", kSubtypeYUY2, MajorType::Video, 81, 60},
        {"zero width", kSubtypeYUY2, MajorType::Video, 0, 60},
        {"zero height", kSubtypeYUY2, MajorType::Video, 80, 0},
        {"top-down", kSubtypeYUY2, MajorType::Video, 80, -60},
        {"too wide", kSubtypeYUY2, MajorType::Video, 1922, 576},
        {"too high", kSubtypeYUY2, MajorType::Video, 704, 1153},
    };
    // Drops the line of the accepted 320x200 format; refused ones must add none, so the trace is
    // still empty at the end.
    card.trace().clear();
    for (const auto& c : cases) {
        MediaType type = offered;
        type.subtype = c.subtype;
        type.majortype = c.major;
        type.format.bmiHeader.biWidth = c.width;
        type.format.bmiHeader.biHeight = c.height;
        config->setFormat(type);
        card.produceFrame();
        EXPECT_EQ(sink.last()->width, 320) << c.what;
        EXPECT_EQ(sink.last()->height, 200) << c.what;
    }
    EXPECT_TRUE(card.trace().lines().empty());
}

// The frame size belongs to the filter instance, unlike the channel and the routing, which belong
// to the card.
TEST_F(SimCardFixture, NewInstanceStartsAtTheNativeSize) {
    MediaType type = filter->enumPins()[1]->enumMediaTypes()[0];
    type.format.bmiHeader.biWidth = 80;
    type.format.bmiHeader.biHeight = 60;
    auto oldConfig = card.findPreviewStreamConfig(*filter);
    // Set on the instance about to be removed, so 80x60 appearing later would mean the size had
    // been carried over.
    oldConfig->setFormat(type);
    card.filterRemoved(*filter);
    filter = card.bindCaptureFilter(videoMoniker());
    EXPECT_EQ(pageValue("Video Format", "Frame size"), "704x576");
    // A stream config kept from the old instance changes nothing of the new one.
    type.format.bmiHeader.biWidth = 320;
    oldConfig->setFormat(type);
    // filter now points to the new instance, so the preview is rendered for that one, and the
    // stale format call has already been made.
    startPreview();
    card.produceFrame();
    EXPECT_EQ(sink.last()->width, 704);
}

// Frames need three things at once: a rendered preview, a running graph and a filter still in it.
// Each step takes one away or gives it back, and the count shows whether produceFrame delivered.
TEST_F(SimCardFixture, OnlyARunningGraphSendsFrames) {
    card.trace().clear();
    // Running before the preview is rendered: nothing to send to.
    card.graphStateChanged(filter.get(), GraphState::Running);
    card.produceFrame();
    EXPECT_EQ(sink.count(), 0u);

    // Running is reported a second time here, now with a sink rendered, hence two "graph Run"
    // lines in a row in the trace.
    startPreview();
    card.produceFrame();
    EXPECT_EQ(sink.count(), 1u);
    card.graphStateChanged(filter.get(), GraphState::Paused);
    card.produceFrame();
    EXPECT_EQ(sink.count(), 1u);
    card.graphStateChanged(filter.get(), GraphState::Running);
    card.produceFrame();
    EXPECT_EQ(sink.count(), 2u);
    card.graphStateChanged(filter.get(), GraphState::Stopped);
    card.produceFrame();
    EXPECT_EQ(sink.count(), 2u);
    card.graphStateChanged(filter.get(), GraphState::Running);
    // Removed while still running: removal alone has to end delivery, without a Stop before it.
    card.filterRemoved(*filter);
    card.produceFrame();
    EXPECT_EQ(sink.count(), 2u);
    // A state change without a filter is accepted and traced like the others. The mode calls after
    // it trace false as Normal and true as Capture.
    card.graphStateChanged(nullptr, GraphState::Running);
    card.graphModeChanged(false);
    card.graphModeChanged(true);
    EXPECT_EQ(card.trace().lines(),
              (std::vector<std::string>{"graph Run", "graph Run", "graph Pause", "graph Run",
                                        "graph Stop", "graph Run", "graph Run", "graph Mode Normal",
                                        "graph Mode Capture"}));
}

// A free function, so the result can be handed to the base fixture's constructor before any member
// exists.
SimConfig withFrameThread() {
    SimConfig config = quietConfig();
    config.frameThread = true;
    return config;
}

// The same card and sink with the card's own thread sending the frames, so tests wait on the sink
// and do not call produceFrame.
class SimCardFrameThread : public SimCardFixture {
  protected:
    SimCardFrameThread() : SimCardFixture(withFrameThread()) {}
};

TEST_F(SimCardFrameThread, SendsTwentyFiveFramesASecond) {
    using namespace std::chrono_literals;
    card.renderPreviewStream(*filter, sink);
    // Taken before the graph runs, so the measured time includes the wait for the first frame and
    // can only come out longer than the 25 periods.
    const auto started = std::chrono::steady_clock::now();
    card.graphStateChanged(filter.get(), GraphState::Running);
    // Each frame is due a whole period after the one before and a loaded machine only makes
    // it later, so 26 frames never take less than 25 periods: 1 s at 25 frames a second,
    // 0.83 s at 30.
    ASSERT_TRUE(sink.waitFor(26));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    card.graphStateChanged(filter.get(), GraphState::Stopped);
    // 25 periods of 40 ms are 1000 ms. The bound sits 10 ms lower and is still far above the 833
    // ms that 30 frames a second would take.
    EXPECT_GE(elapsed, 990ms);
}

// Runs the stream twice and checks the capture times of both runs against the one epoch, so a
// restart that began a new grid would fail.
TEST_F(SimCardFrameThread, FramesAreTakenOnTheCardClocksGrid) {
    card.renderPreviewStream(*filter, sink);
    const int64_t started = SimCardClock::captureTime(std::chrono::steady_clock::now());
    card.graphStateChanged(filter.get(), GraphState::Running);
    ASSERT_TRUE(sink.waitFor(6));
    card.graphStateChanged(filter.get(), GraphState::Stopped);
    // A stream started again, once the thread waits for one, keeps to the same grid.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t restarted = SimCardClock::captureTime(std::chrono::steady_clock::now());
    // The number of frames in the first run is also the index of the second run's first frame in
    // all(). That holds because nothing more is delivered once Stopped has been reported.
    const size_t firstRun = sink.count();
    card.graphStateChanged(filter.get(), GraphState::Running);
    ASSERT_TRUE(sink.waitFor(firstRun + 3));
    card.graphStateChanged(filter.get(), GraphState::Stopped);

    // The epoch put in the unit of captureTime, so that the difference modulo the period is 0 on
    // the grid.
    const int64_t epoch = SimCardClock::captureTime(card.clock().epoch());
    const auto frames = sink.all();
    // Each run starts on the grid's next instant, not at once.
    EXPECT_GE(frames.front()->captureTime, started);
    EXPECT_GE(frames[firstRun]->captureTime, restarted);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ((frames[i]->captureTime - epoch) % kFrameNs, 0) << i;
        EXPECT_EQ(frames[i]->droppedBefore, 0u) << i;
        // Neighbouring frames are one period apart, except across the stop, where the gap depends
        // on how long the stream stood still.
        if (i > 0 && i != firstRun) {
            EXPECT_EQ(frames[i]->captureTime - frames[i - 1]->captureTime, kFrameNs) << i;
        }
    }
}

// A pulled frame is stamped with the last grid instant at or before the pull, not with the time of
// the call.
TEST_F(SimCardFixture, AFramePulledNowCarriesTheGridsLastInstant) {
    startPreview();
    const int64_t epoch = SimCardClock::captureTime(card.clock().epoch());
    for (int i = 0; i < 3; ++i) {
        const int64_t before = SimCardClock::captureTime(std::chrono::steady_clock::now());
        card.produceFrame();
        const int64_t after = SimCardClock::captureTime(std::chrono::steady_clock::now());
        const int64_t taken = sink.last()->captureTime;
        EXPECT_EQ((taken - epoch) % kFrameNs, 0);
        // The last instant is less than one period back. Pulled 85 ms after the epoch, the frame
        // carries 80 ms, which lies above 85 - 40 = 45 and not above the time read afterwards.
        EXPECT_GT(taken, before - kFrameNs);
        EXPECT_LE(taken, after);
        // 15 ms is less than a period, so the pulls fall at different places between two grid
        // instants.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

// Covers a progressive and an interlaced picture and, with channel 13, one without a station: the
// flash has to come in all of them.
TEST(SimCardSync, TheFrameOnEachWholeSecondIsWhite) {
    struct Case {
        bool interlaced;
        int32_t channel;
    } cases[] = {{false, 1}, {true, 21}, {false, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "interlaced " << c.interlaced << " channel " << c.channel);
        SimConfig config = quietConfig();
        config.frameThread = true;
        config.syncTestCard = true;
        config.interlaced = c.interlaced;
        // Declared before the card, so it is destroyed after it and the thread cannot deliver to a
        // dead sink.
        RecordingSink sink;
        SimCard card(config);
        auto filter = card.bindCaptureFilter(
            card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
        card.devices()
            .bindTuner(card.devices().list(DeviceCategory::TvTuner).devices[0].moniker)
            ->putChannel(c.channel, 0, 0);
        card.renderPreviewStream(*filter, sink);
        card.graphStateChanged(filter.get(), GraphState::Running);
        // 30 frames in a row hold a whole second's frame with a frame either side.
        ASSERT_TRUE(sink.waitFor(30));
        card.graphStateChanged(filter.get(), GraphState::Stopped);
        const auto frames = sink.all();
        // A whole second comes every 25 frames. If frame 0 is one, the next is frame 25, which
        // still has 24 and 26 beside it, so 30 frames do contain a flash that can be checked.
        bool flashSeen = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Turns the stamp back into a time point, so the card's own clock decides which frames
            // ought to be white.
            const bool wholeSecond =
                card.clock().onWholeSecond(std::chrono::steady_clock::time_point(
                    std::chrono::nanoseconds(frames[i]->captureTime)));
            // Checked in both directions: a whole second without a flash fails, and so does a
            // flash on any other frame.
            EXPECT_EQ(allWhite(*frames[i]), wholeSecond) << i;
            // The first and last frames are left out because the checks below read the frame on
            // either side.
            if (!wholeSecond || i == 0 || i + 1 == frames.size()) continue;
            flashSeen = true;
            EXPECT_EQ(frames[i]->interlaced, c.interlaced);
            // The frame before weaves in the test card a field later, not the flash.
            EXPECT_FALSE(linesWhite(*frames[i - 1], 1, 2)) << i;
            EXPECT_FALSE(linesWhite(*frames[i + 1], 0, 2)) << i;
        }
        // Without this the neighbour checks could be skipped for every frame and the test would
        // still pass.
        EXPECT_TRUE(flashSeen);
    }
}

// Pins are numbered from 0 in the order of the configured lists, with outputs and inputs counted
// separately.
TEST_F(SimCardFixture, CrossbarPinsFromTheConfiguration) {
    auto crossbar = card.findCrossbar(*filter);
    ASSERT_NE(crossbar, nullptr);
    int32_t outputs = 0, inputs = 0;
    crossbar->getPinCounts(outputs, inputs);
    const SimConfig& config = card.config();
    ASSERT_EQ(outputs, int32_t(config.crossbarOutputs.size()));
    ASSERT_EQ(inputs, int32_t(config.crossbarInputs.size()));
    for (int32_t i = 0; i < outputs; ++i)
        EXPECT_EQ(crossbar->pinPhysicalType(false, i), config.crossbarOutputs[i]);
    for (int32_t i = 0; i < inputs; ++i)
        EXPECT_EQ(crossbar->pinPhysicalType(true, i), config.crossbarInputs[i]);
    // The indexes just outside each list, -1 and the count itself, give 0 instead of reading past
    // the ends.
    for (auto [isInput, index] : {std::pair{false, -1}, std::pair{false, outputs},
                                  std::pair{true, -1}, std::pair{true, inputs}})
        EXPECT_EQ(crossbar->pinPhysicalType(isInput, index), 0) << isInput << " " << index;

    // The crossbar is the card's: every filter instance finds the same routing.
    crossbar->route(1, 3);
    // The route was made while the first instance was bound, and the new instance's pages must
    // still show it.
    card.filterRemoved(*filter);
    filter = card.bindCaptureFilter(videoMoniker());
    EXPECT_EQ(pageValue("Video Input", "Audio input"), "Tuner audio");
    EXPECT_EQ(pageValue("Video Input", "Video input"), "Tuner");
}

// A card without a crossbar answers with null, so a caller has to test the pointer before routing.
TEST(SimCardCrossbar, AbsentWhenTheCardHasNone) {
    SimConfig config = quietConfig();
    config.hasCrossbar = false;
    SimCard card(config);
    auto filter =
        card.bindCaptureFilter(card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
    EXPECT_EQ(card.findCrossbar(*filter), nullptr);
}

// tunerAudioRouted is true while at least one audio decoder output takes the audio tuner input,
// whichever of them it is. Routes are pairs of output and input index.
TEST(SimCrossbar, TunerAudioRoutedFollowsTheRouting) {
    // Outputs: video decoder, audio decoder, a second audio decoder.
    const std::vector<int32_t> outputs{PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder,
                                       PhysConn_Audio_AudioDecoder};
    // Inputs: video tuner, audio line, audio tuner.
    const std::vector<int32_t> inputs{PhysConn_Video_Tuner, PhysConn_Audio_Line,
                                      PhysConn_Audio_Tuner};
    // With two decoders on the tuner, moving output 1 to the line leaves output 2, so the answer
    // stays true. Input 2 on output 0 does not count, as that output is the video decoder. Three
    // pins a side means valid indexes 0 to 2: the refused routes neither undo route 1 2 nor enter
    // the trace.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> routes;
        bool routed;
        std::vector<std::string> trace;
    } cases[] = {
        {"power-on", {}, false, {}},
        {"tuner audio to the decoder", {{1, 2}}, true, {"crossbar Route 1 2"}},
        {"line to the decoder", {{1, 1}}, false, {"crossbar Route 1 1"}},
        {"tuner audio, then line",
         {{1, 2}, {1, 1}},
         false,
         {"crossbar Route 1 2", "crossbar Route 1 1"}},
        {"tuner audio to the second decoder", {{2, 2}}, true, {"crossbar Route 2 2"}},
        {"one of two decoders moved away",
         {{1, 2}, {2, 2}, {1, 1}},
         true,
         {"crossbar Route 1 2", "crossbar Route 2 2", "crossbar Route 1 1"}},
        {"tuner audio to the video decoder", {{0, 2}}, false, {"crossbar Route 0 2"}},
        {"out of range is refused",
         {{1, 2}, {3, 1}, {1, 3}, {-1, 0}, {1, -1}},
         true,
         {"crossbar Route 1 2"}},
    };
    for (const auto& c : cases) {
        // A new trace and crossbar for each case, so no routing carries over from the case before.
        SimTrace trace;
        SimCrossbar crossbar(outputs, inputs, trace);
        for (auto [out, in] : c.routes) crossbar.route(out, in);
        EXPECT_EQ(crossbar.tunerAudioRouted(), c.routed) << c.what;
        EXPECT_EQ(trace.lines(), c.trace) << c.what;
    }
}

// Sets state through five separate interfaces, the decoder, tuner, crossbar, stream format and
// configuration, and expects a single set of pages to reflect them all.
TEST_F(SimCardFixture, PropertyPagesShowTheCardsState) {
    filter->analogVideoDecoder()->putTVFormat(kAnalogVideoSECAM_K);
    auto t = tuner();
    t->putCountryCode(7);
    t->putInputType(0, kTunerInputAntenna);
    t->putChannel(21, 0, 0);
    card.findCrossbar(*filter)->route(1, 3);
    MediaType type = filter->enumPins()[1]->enumMediaTypes()[0];
    type.format.bmiHeader.biWidth = 640;
    type.format.bmiHeader.biHeight = 480;
    card.findPreviewStreamConfig(*filter)->setFormat(type);

    // Compared by position, pages as well as rows, so a change of order fails too. The
    // StandardNames test relies on this order to find its row.
    const std::vector<PropertyPage> expected{
        {"Device", {{"Name", "Conexant Capture (simulated)"}}},
        {"Video Decoder", {{"Video standard", "SECAM K"}}},
        {"Video Input", {{"Video input", "Tuner"}, {"Audio input", "Tuner audio"}}},
        {"Video Format",
         {{"Frame size", "640x480"}, {"Colour space", "YUY2"}, {"Frame rate", "25 frames/s"}}},
        {"Tuner",
         {{"Mode", "TV"},
          {"Country code", "7"},
          {"Input type", "Antenna"},
          {"Channel", "21"},
          {"Vision carrier", "471.25 MHz"},
          {"Signal", "Present"}}},
    };
    const auto pages = filter->propertyPages().value();
    // Guards the loop, which indexes both lists together.
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].title, expected[i].title);
        EXPECT_EQ(pages[i].rows, expected[i].rows) << pages[i].title;
    }
    // The decoder call was the first in this test to be traced. The standard is written as eight
    // hex digits: SECAM K is 0x10000, so "00010000".
    EXPECT_EQ(card.trace().lines().front(), "decoder put_TVFormat 00010000");

    // Without a station there is neither a carrier nor a signal; tuning to channel 1 then brings a
    // frequency back.
    t->putChannel(13, 0, 0);
    EXPECT_EQ(pageValue("Tuner", "Vision carrier"), "None");
    EXPECT_EQ(pageValue("Tuner", "Signal"), "None");
    t->putChannel(1, 0, 0);
    EXPECT_EQ(pageValue("Tuner", "Vision carrier"), "49.75 MHz");
}

TEST(SimCardDecoder, StandardNames) {
    SimCard card(quietConfig());
    auto filter =
        card.bindCaptureFilter(card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
    // Reads the pages again on each call. Page 1 is the video decoder page, and the standard is
    // the second half of its first row.
    auto standard = [&] { return filter->propertyPages()->at(1).rows.at(0).second; };
    // Before the first putTVFormat the page says so in words and does not show a number.
    EXPECT_EQ(standard(), "not set");
    struct Case {
        int32_t format;
        const char* name;
    } cases[] = {{0x10000, "SECAM K"}, {0x10, "PAL B"}, {0x1, "NTSC M"}, {0x3, "00000003"}};
    // 0x3 has two standard bits set and so matches no single name; the page falls back to eight
    // hex digits.
    for (const auto& c : cases) {
        filter->analogVideoDecoder()->putTVFormat(c.format);
        EXPECT_EQ(standard(), c.name);
    }
}

class SimCardThreaded : public SimCardFixture {
  protected:
    SimCardThreaded() : SimCardFixture(threaded()) {}
    // Static because it is called for the base constructor's argument, when no part of the fixture
    // has been built yet.
    static SimConfig threaded() {
        SimConfig config = quietConfig();
        config.frameThread = true;
        return config;
    }
};

TEST_F(SimCardThreaded, StreamsOnItsOwnUntilTheFilterLeaves) {
    startPreview();
    ASSERT_TRUE(sink.waitFor(3));
    EXPECT_EQ(sink.last()->width, 704);
    card.filterRemoved(*filter);
    // Counted straight after filterRemoved, so the removal must have finished with any frame on
    // its way before it returns. A frame delivered later would make the two counts differ.
    const size_t sent = sink.count();
    // More than three frame periods of 40 ms, long enough for a thread still sending to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sink.count(), sent);
}

// A pause has the same duty as a removal: once the call returns, the count stands still.
TEST_F(SimCardThreaded, PausedSendsNothingAndRunResumes) {
    startPreview();
    ASSERT_TRUE(sink.waitFor(1));
    card.graphStateChanged(filter.get(), GraphState::Paused);
    const size_t sent = sink.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sink.count(), sent);
    card.graphStateChanged(filter.get(), GraphState::Running);
    // Two frames beyond the paused count prove that the thread is sending again, since waitFor
    // counts from the start.
    EXPECT_TRUE(sink.waitFor(sent + 2));
}

// Destroys the card with the graph still running and no Stop or removal first, so its destructor
// must end the thread by itself.
TEST(SimCardLifetime, DestroyedWhileStreaming) {
    for (int i = 0; i < 5; ++i) {
        RecordingSink sink;
        SimConfig config = quietConfig();
        config.frameThread = true;
        // Locals are destroyed in reverse order: the filter, then the card, and the sink last, so
        // it is still there for a frame sent during the card's destruction.
        SimCard card(config);
        auto filter = card.bindCaptureFilter(
            card.devices().list(DeviceCategory::VideoInput).devices[0].moniker);
        card.renderPreviewStream(*filter, sink);
        card.graphStateChanged(filter.get(), GraphState::Running);
        // Makes sure that the thread is really streaming before the scope ends; otherwise the card
        // might be gone before its first frame.
        ASSERT_TRUE(sink.waitFor(1));
    }
}

}  // namespace
}  // namespace efir::sim
