// The card's sound: which ALSA capture device sysfs shows for a card's slot, the sources --audio
// names, the pipeline that plays and captures it, the refusal of a monitor, and its start, stop
// and capture against a private sound server (with test sources in alsasrc's place: this
// machine has no capture hardware).

#include <gmock/gmock.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/Backends.h"
#include "platform/gst/GstCardSound.h"
#include "platform/pulse/MonitorSource.h"
#include "platform/v4l2/V4l2Sound.h"
#include "support/FakeKernel.h"
#include "support/PrivatePulse.h"

namespace efir {
namespace {

using namespace std::chrono_literals;

struct SysfsCase {
    const char* name;
    std::string bus;  // the capture node's bus_info
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    std::string expected;
};

void PrintTo(const SysfsCase& c, std::ostream* os) {
    *os << c.name;
}

class AlsaDeviceTest : public testing::TestWithParam<SysfsCase> {};

TEST_P(AlsaDeviceTest, TheCaptureDeviceOfTheCardsSlotIsFound) {
    const SysfsCase& c = GetParam();
    test::FakeKernel kernel;
    for (const auto& [path, entries] : c.folders) kernel.addDirectory(path, entries);
    EXPECT_EQ(v4l2::alsaCaptureDevice(kernel, c.bus), c.expected);
}

const std::string kSlot = "/sys/bus/pci/devices/0000:03:00.";

INSTANTIATE_TEST_SUITE_P(
    Cases, AlsaDeviceTest,
    testing::Values(
        // cx88: video on function 0, cx88-alsa on function 1.
        SysfsCase{"Cx88OnFunctionOne",
                  "PCI:0000:03:00.0",
                  {{kSlot + "1/sound", {"card1"}},
                   {kSlot + "1/sound/card1", {"controlC1", "device", "pcmC1D0c", "subsystem"}}},
                  "hw:1,0"},
        // Playback devices are not the card's sound; the lowest capture device is.
        SysfsCase{"LowestCaptureDevice",
                  "PCI:0000:03:00.0",
                  {{kSlot + "0/sound", {"card2"}},
                   {kSlot + "0/sound/card2", {"pcmC2D0p", "pcmC2D3c", "pcmC2D1c", "pcmC2D10c"}}},
                  "hw:2,1"},
        // bttv without its ALSA driver: nothing on the slot.
        SysfsCase{"BttvHasNone", "PCI:0000:03:00.0", {}, ""},
        SysfsCase{"AnotherSlotsSoundIsNotTheCards",
                  "PCI:0000:03:00.0",
                  {{"/sys/bus/pci/devices/0000:04:00.1/sound", {"card0"}},
                   {"/sys/bus/pci/devices/0000:04:00.1/sound/card0", {"pcmC0D0c"}}},
                  ""},
        SysfsCase{"NotOnPci",
                  "platform:vivid-000",
                  {{kSlot + "1/sound", {"card1"}}, {kSlot + "1/sound/card1", {"pcmC1D0c"}}},
                  ""}),
    [](const testing::TestParamInfo<SysfsCase>& info) { return info.param.name; });

// The elements of a pipeline description, by factory name, each with a string property's value.
std::vector<std::pair<std::string, std::string>> elementsOf(const std::string& description,
                                                            const char* property) {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    // A bin, even round a single element.
    GstElement* pipeline = gst_parse_bin_from_description(description.c_str(), FALSE, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    std::vector<std::pair<std::string, std::string>> elements;
    if (!pipeline) return elements;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        std::string value;  // empty when unset
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)) {
            gchar* text = nullptr;
            g_object_get(element, property, &text, nullptr);
            if (text) value = text;
            g_free(text);
        }
        elements.emplace_back(GST_OBJECT_NAME(gst_element_get_factory(element)), value);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(pipeline);
    std::sort(elements.begin(), elements.end());
    return elements;
}

struct SourceCase {
    const char* name;
    std::string audio;    // --audio
    std::string factory;  // the source element it makes
    std::string device;   // its device property
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundSourceTest : public testing::TestWithParam<SourceCase> {};

// Whatever --audio holds, it names one device of one source: it never adds an element.
TEST_P(SoundSourceTest, NamesOneSourceElementAndItsDevice) {
    const SourceCase& c = GetParam();
    const auto elements = elementsOf(soundSource(c.audio), "device");
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].first, c.factory);
    EXPECT_EQ(elements[0].second, c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSourceTest,
    testing::Values(SourceCase{"AlsaDevice", "hw:1,0", "alsasrc", "hw:1,0"},
                    SourceCase{"LineIn", "line-in", "pulsesrc", ""},
                    SourceCase{"ServerSource", "pulse:alsa_input.pci-0000_00_1b.0.analog-stereo",
                               "pulsesrc", "alsa_input.pci-0000_00_1b.0.analog-stereo"},
                    SourceCase{"QuotesStayInTheName", R"(pulse:in" ! filesink location="/tmp/x)",
                               "pulsesrc", R"(in" ! filesink location="/tmp/x)"},
                    SourceCase{"BackslashStaysInTheName", R"(hw:1\" ! fakesink)", "alsasrc",
                               R"(hw:1\" ! fakesink)"}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

TEST(CardSoundPipeline, PlaysAndCapturesTheSourceWithLittleBuffering) {
    const std::string description = cardSoundPipeline(alsaSource("hw:1,0"));
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_EQ(error, nullptr) << error->message;
    auto element = [&](const char* name) { return gst_bin_get_by_name(GST_BIN(pipeline), name); };
    // Buffering in microseconds on both ends of the sound's way to the speakers.
    for (const char* factory : {"alsasrc", "pulsesink"}) {
        GstElement* found = nullptr;
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            if (std::string(GST_OBJECT_NAME(gst_element_get_factory(e))) == factory)
                found = GST_ELEMENT(gst_object_ref(e));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        ASSERT_NE(found, nullptr) << factory;
        gint64 buffer = 0, latency = 0;
        g_object_get(found, "buffer-time", &buffer, "latency-time", &latency, nullptr);
        EXPECT_EQ(buffer, 40000) << factory;
        EXPECT_EQ(latency, 20000) << factory;
        gst_object_unref(found);
    }
    // The capture takes what the sink gives it, never waiting for the clock, and drops rather
    // than blocks the sound that plays.
    GstElement* capture = element("capture");
    ASSERT_NE(capture, nullptr);
    gboolean sync = TRUE, drop = FALSE;
    g_object_get(capture, "sync", &sync, "drop", &drop, nullptr);
    EXPECT_FALSE(sync);
    EXPECT_TRUE(drop);
    gst_object_unref(capture);
    gst_object_unref(pipeline);

    std::vector<std::string> factories;
    for (const auto& [factory, value] : elementsOf(description, "name"))
        factories.push_back(factory);
    EXPECT_EQ(factories, (std::vector<std::string>{
                             "alsasrc", "appsink", "audioconvert", "audioconvert", "audioresample",
                             "audioresample", "capsfilter", "pulsesink", "queue", "queue", "tee"}));
}

// The problems reported, from whichever thread.
struct Problems {
    void operator()(const std::string& problem) {
        std::lock_guard lock(mutex);
        list.push_back(problem);
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return list;
    }
    std::mutex mutex;
    std::vector<std::string> list;
};

template <typename Condition>
bool waitUntil(Condition condition) {
    for (int i = 0; i < 100; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

TEST(GstCardSound, PlaysToTheSoundServerFromStartToStop) {
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.start()) << pulse.log();
    const test::PulseServerVariable server(pulse.server());
    auto streams = [&] {
        const std::string list = pulse.pactl({"list", "short", "sink-inputs"}).output;
        return std::count(list.begin(), list.end(), '\n');
    };
    Problems problems;
    GstCardSound sound(cardSoundPipeline("audiotestsrc is-live=true"),
                       [&](const std::string& p) { problems(p); });
    sound.start();
    sound.start();  // already playing: no second stream
    ASSERT_TRUE(waitUntil([&] { return streams() == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(streams(), 1);
    sound.stop();
    EXPECT_TRUE(waitUntil([&] { return streams() == 0; }));
    sound.start();
    EXPECT_TRUE(waitUntil([&] { return streams() == 1; }));
    EXPECT_TRUE(problems.taken().empty());
}

TEST(GstCardSound, ASoundThatCannotPlayIsSaidOnce) {
    // An element that does not exist, and an ALSA device that does not.
    for (const std::string& source : {std::string("nosuchsource"), alsaSource("hw:99,0")}) {
        Problems problems;
        GstCardSound sound(cardSoundPipeline(source), [&](const std::string& p) { problems(p); });
        sound.start();
        sound.stop();
        sound.start();
        ASSERT_TRUE(waitUntil([&] { return !problems.taken().empty(); })) << source;
        std::this_thread::sleep_for(200ms);
        sound.stop();
        const auto said = problems.taken();
        ASSERT_EQ(said.size(), 1u) << source;
        EXPECT_TRUE(said[0].starts_with("The card's sound cannot be played: ")) << said[0];
    }
}

// The sound server's sources the private server offers: its sinks' monitors, and "line", which
// stands for a line-in: a source of its own (no monitor) that carries a steady tone played into
// the sink "feed". (module-sine-source would be simpler, but it hands pulsesrc its sound in
// bursts seconds apart.)
class ServerSourceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.start()) << pulse_.log();
        for (const std::vector<std::string>& load :
             {std::vector<std::string>{"module-null-sink", "sink_name=feed"},
              std::vector<std::string>{"module-remap-source", "master=feed.monitor",
                                       "source_name=line"}}) {
            std::vector<std::string> arguments{"load-module"};
            arguments.insert(arguments.end(), load.begin(), load.end());
            const test::CommandResult loaded = pulse_.pactl(arguments);
            ASSERT_EQ(loaded.status, 0) << loaded.output;
        }
        gst_init(nullptr, nullptr);
        const std::string tone =
            "audiotestsrc is-live=true freq=" + std::to_string(kTone) + " ! pulsesink device=feed";
        tone_ = gst_parse_launch(tone.c_str(), nullptr);
        ASSERT_NE(tone_, nullptr);
        gst_element_set_state(tone_, GST_STATE_PLAYING);
    }
    void TearDown() override {
        if (!tone_) return;
        gst_element_set_state(tone_, GST_STATE_NULL);
        gst_object_unref(tone_);
    }
    static constexpr int kTone = 700;
    test::PrivatePulse pulse_;
    test::PulseServerVariable server_{pulse_.server()};
    GstElement* tone_ = nullptr;
};

TEST_F(ServerSourceTest, AMonitorIsRefusedByNameOrAsTheDefaultSource) {
    // A server without a capture device takes a monitor as its default source.
    ASSERT_EQ(pulse_.pactl({"set-default-source", "stereo.monitor"}).status, 0);
    const std::optional<std::string> name = defaultSourceName();
    ASSERT_TRUE(name.has_value());
    ASSERT_TRUE(name->ends_with(".monitor")) << *name;
    EXPECT_THAT(monitorRefusal(""), testing::HasSubstr(*name));
    EXPECT_THAT(monitorRefusal("@DEFAULT_SOURCE@"), testing::HasSubstr(*name));
    for (const char* monitor : {"mono.monitor", "@DEFAULT_MONITOR@"})
        EXPECT_THAT(monitorRefusal(monitor), testing::HasSubstr(monitor));
    EXPECT_EQ(monitorRefusal("line"), "");

    ASSERT_EQ(pulse_.pactl({"set-default-source", "line"}).status, 0);
    EXPECT_EQ(defaultSourceName(), "line");
    EXPECT_EQ(monitorRefusal(""), "");
    EXPECT_THAT(monitorRefusal("stereo.monitor"), testing::HasSubstr("stereo.monitor"));
}

TEST(MonitorRefusal, WithoutAServerNothingIsRefused) {
    const test::PulseServerVariable server("unix:/nonexistent/efir-test/native");
    EXPECT_EQ(defaultSourceName(), std::nullopt);
    EXPECT_EQ(monitorRefusal(""), "");
}

// The frequency of a tone from its longest unbroken stretch: a loaded machine may leave gaps
// of silence or a jump in the phase where the feed fell behind, which break the run of regular
// periods; a period is regular within a fifth of the median one.
double toneOfLongestStretch(const std::vector<int16_t>& samples, int rate) {
    std::vector<size_t> rising;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) rising.push_back(i);
    if (rising.size() < 3) return 0;
    std::vector<size_t> periods;
    for (size_t i = 1; i < rising.size(); ++i) periods.push_back(rising[i] - rising[i - 1]);
    std::vector<size_t> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = static_cast<double>(sorted[sorted.size() / 2]);
    size_t bestFrom = 0, bestCount = 0, from = 0;
    for (size_t i = 0; i <= periods.size(); ++i) {
        if (i < periods.size() && std::abs(static_cast<double>(periods[i]) - median) <= median / 5)
            continue;
        if (i - from > bestCount) {
            bestFrom = from;
            bestCount = i - from;
        }
        from = i + 1;
    }
    if (bestCount == 0) return 0;
    const double spanned = static_cast<double>(rising[bestFrom + bestCount] - rising[bestFrom]);
    return static_cast<double>(bestCount) * rate / spanned;
}

TEST(ToneOfLongestStretch, ReadsTheToneAcrossAGapAndAPhaseJump) {
    const int rate = 48000;
    std::vector<int16_t> samples;
    const auto tone = [&](int count, double phase) {
        for (int i = 0; i < count; ++i)
            samples.push_back(static_cast<int16_t>(
                10000 * std::sin(phase + 2 * std::numbers::pi * 700 * i / rate)));
    };
    tone(4800, 0.3);
    samples.insert(samples.end(), 2400, 0);  // 50 ms of silence
    tone(9600, 2.0);
    tone(2400, 4.0);
    EXPECT_NEAR(toneOfLongestStretch(samples, rate), 700, 1);
    // The plain count of sign changes over the whole is well off.
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_GT(std::abs(crossings / 2.0 / (samples.size() / double(rate)) - 700), 5);
}

int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

TEST_F(ServerSourceTest, TheCaptureGetsTheSourcesSoundStampedWhenItWasCaptured) {
    struct Block {
        int64_t captureTime;
        int frames, rate, channels;
    };
    std::mutex mutex;
    std::vector<Block> blocks;
    std::vector<int16_t> left;
    Problems problems;
    GstCardSound sound(cardSoundPipeline(soundSource("pulse:line")),
                       [&](const std::string& p) { problems(p); });
    sound.listen([&](const SoundBlock& block) {
        std::lock_guard lock(mutex);
        blocks.push_back({block.captureTime, block.frames, block.rate, block.channels});
        for (int i = 0; i < block.frames; ++i) left.push_back(block.samples[i * block.channels]);
    });
    const int64_t started = monotonicNow();
    sound.start();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return left.size() >= 48000;
    })) << pulse_.log();
    sound.stopListening();
    const int64_t stopped = monotonicNow();
    const size_t heard = blocks.size();
    std::this_thread::sleep_for(200ms);
    sound.stop();
    EXPECT_EQ(blocks.size(), heard) << "the listener was called after stopListening";
    EXPECT_TRUE(problems.taken().empty());

    for (const Block& block : blocks) {
        EXPECT_EQ(block.rate, GstCardSound::kRate);
        EXPECT_EQ(block.channels, GstCardSound::kChannels);
    }
    // Captured after the start and before the last block arrived. Once the sound flows (the
    // first quarter second may be uneven), the stamps keep pace with the samples. A stamp is the
    // time a block arrives, so the machine's scheduling only ever adds to a block's lateness
    // against the samples before it: the least lateness of each half shows the pace, however
    // loaded the machine is.
    EXPECT_GT(blocks.front().captureTime, started - 50'000'000);
    EXPECT_LT(blocks.back().captureTime, stopped);
    size_t first = 0;
    while (blocks[first].captureTime < blocks.front().captureTime + 250'000'000) ++first;
    std::vector<int64_t> lateness;
    int64_t frames = 0;
    for (size_t i = first; i < blocks.size(); ++i) {
        lateness.push_back(blocks[i].captureTime - blocks[first].captureTime -
                           frames * 1'000'000'000 / GstCardSound::kRate);
        frames += blocks[i].frames;
    }
    ASSERT_GE(lateness.size(), 4u);
    const auto half = lateness.begin() + static_cast<std::ptrdiff_t>(lateness.size() / 2);
    EXPECT_NEAR(*std::min_element(lateness.begin(), half), *std::min_element(half, lateness.end()),
                20'000'000);
    // The source's tone, once the sound flows.
    const std::vector<int16_t> flowing(left.begin() + GstCardSound::kRate / 4, left.end());
    EXPECT_NEAR(toneOfLongestStretch(flowing, GstCardSound::kRate), kTone, 2);
}

// What --audio makes of the simulated card's sound: its own, or a source's that replaces it, or
// nothing with a hint when the source is a monitor.
TEST_F(ServerSourceTest, ASourceNamedForTheSimulatedCardReplacesItsOwnSound) {
    struct : ErrorReport {
        void show(const std::string&) override {}
    } errors;
    auto backendsFor = [&](const std::string& audio) {
        BackendOptions options;
        options.card = "sim";
        options.audio = audio;
        options.postToGuiThread = [](std::function<void()>) {};
        options.errors = &errors;
        std::optional<Backends> backends = makeBackends(options);
        EXPECT_TRUE(backends);
        return std::move(*backends);
    };
    const Backends own = backendsFor("");
    EXPECT_EQ(own.cardSound, nullptr);
    ASSERT_NE(own.soundCapture, nullptr);
    EXPECT_EQ(own.soundCapture, own.card->soundCapture());

    for (const std::string& audio : {std::string("pulse:line"), std::string("line-in")}) {
        ASSERT_EQ(pulse_.pactl({"set-default-source", "line"}).status, 0);
        const Backends line = backendsFor(audio);
        ASSERT_NE(line.cardSound, nullptr) << audio;
        EXPECT_EQ(line.soundCapture, dynamic_cast<SoundCapture*>(line.cardSound.get())) << audio;
        EXPECT_TRUE(line.hints.empty()) << audio;
    }

    ASSERT_EQ(pulse_.pactl({"set-default-source", "feed.monitor"}).status, 0);
    for (const std::string& audio : {std::string("pulse:feed.monitor"), std::string("line-in")}) {
        const Backends monitor = backendsFor(audio);
        EXPECT_EQ(monitor.cardSound, nullptr) << audio;
        ASSERT_EQ(monitor.hints.size(), 1u) << audio;
        EXPECT_THAT(monitor.hints[0], testing::HasSubstr("feed.monitor")) << audio;
        EXPECT_TRUE(monitor.problems.empty()) << audio;
    }
}

// A node that cannot be opened is one problem: it names no sound device and gets no hint about
// having none.
TEST(CardSoundHint, ACardThatCannotBeOpenedGetsNoHint) {
    struct : ErrorReport {
        void show(const std::string&) override {}
    } errors;
    BackendOptions options;
    options.card = "/dev/efir-test-no-such-video";
    options.postToGuiThread = [](std::function<void()>) {};
    options.errors = &errors;
    const std::optional<Backends> backends = makeBackends(options);
    ASSERT_TRUE(backends);
    EXPECT_EQ(backends->problems,
              std::vector<std::string>{
                  "Cannot open /dev/efir-test-no-such-video: No such file or directory"});
    EXPECT_EQ(backends->firstStartHint, "");
    EXPECT_TRUE(backends->hints.empty());
    EXPECT_EQ(backends->cardKey, "");
    EXPECT_EQ(backends->cardSound, nullptr);
}

}  // namespace
}  // namespace efir
