// The card's sound: which ALSA capture device sysfs shows for a card's slot, the pipeline
// that plays it, and its start and stop against a private sound server (with a test source
// in alsasrc's place: this machine has no capture hardware).

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gst/GstCardSound.h"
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

TEST(CardSoundPipeline, PlaysTheAlsaDeviceToTheDefaultSinkWithLittleBuffering) {
    const std::string description = cardSoundPipeline(alsaSource("hw:1,0"));
    EXPECT_EQ(description,
              "alsasrc device=\"hw:1,0\" buffer-time=40000 latency-time=20000 ! audioconvert ! "
              "audioresample ! pulsesink buffer-time=40000 latency-time=20000");

    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_EQ(error, nullptr) << error->message;
    std::vector<std::string> factories;
    GstIterator* it = gst_bin_iterate_sorted(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        const std::string factory = GST_OBJECT_NAME(gst_element_get_factory(element));
        factories.push_back(factory);
        if (factory == "alsasrc") {
            gchar* device = nullptr;
            g_object_get(element, "device", &device, nullptr);
            EXPECT_STREQ(device, "hw:1,0");
            g_free(device);
        }
        if (factory == "alsasrc" || factory == "pulsesink") {
            gint64 buffer = 0, latency = 0;
            g_object_get(element, "buffer-time", &buffer, "latency-time", &latency, nullptr);
            EXPECT_EQ(buffer, 40000) << factory;
            EXPECT_EQ(latency, 20000) << factory;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(pipeline);
    // Sorted from the sink upstream.
    EXPECT_EQ(factories,
              (std::vector<std::string>{"pulsesink", "audioresample", "audioconvert", "alsasrc"}));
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

}  // namespace
}  // namespace efir
