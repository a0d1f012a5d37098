// The V4L2 device lists and the choice of the card, against a scripted kernel.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "platform/v4l2/V4l2Nodes.h"
#include "support/FakeCards.h"
#include "support/FakeKernel.h"

namespace efir::v4l2 {
namespace {

using test::FakeI2cAdapter;
using test::FakeKernel;
using test::FakeVideoNode;

// Tests which nodes a V4L2 card lists and which node chooseV4l2Device picks, with a FakeKernel in
// place of hardware. The kernel is filled with nodes and adapters first; the choice, the cards and
// the searches then all read that one shared object. In the fixture, list() builds a card for one
// path and flattens its device list, and found() looks in such a list for the names a choice
// carries. A test can so follow a path from the choice through the names back to a moniker, which
// must be the same path again. The tests at the end build smaller kernels of their own.
FakeVideoNode node(std::string path, std::string card, std::string bus, uint32_t caps) {
    FakeVideoNode n;
    n.path = std::move(path);
    n.card = std::move(card);
    n.bus = std::move(bus);
    n.caps = caps;
    return n;
}

// The two sets differ in V4L2_CAP_TUNER alone. With it a node is expected in both lists, without
// it in the video list but not in the tuner list.
constexpr uint32_t kTvCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_TUNER | V4L2_CAP_STREAMING;
constexpr uint32_t kCameraCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

// A machine with two TV cards (the second with two capture nodes), a camera, a metadata node
// and a node the user may not open.
class V4l2DevicesTest : public testing::Test {
  protected:
    V4l2DevicesTest() {
        kernel->addNode(node("/dev/video0", "Fake TV Card", "PCI:0000:03:00.0", kTvCaps));
        kernel->addNode(node("/dev/video1", "Other TV", "PCI:0000:05:00.0", kTvCaps));
        auto camera = node("/dev/video2", "USB Camera", "usb-0000:00:14.0-1", kCameraCaps);
        // No i2c-N entry among these, so no adapter can be found for the camera; the NoAdapter
        // case relies on that.
        camera.sysfsEntries = {"driver", "video4linux"};
        kernel->addNode(camera);
        auto meta = node("/dev/video4", "USB Camera", "usb-0000:00:14.0-1", V4L2_CAP_META_CAPTURE);
        meta.sysfsEntries = {"driver", "video4linux"};
        kernel->addNode(meta);
        auto locked = node("/dev/video5", "Locked TV", "PCI:0000:06:00.0", kTvCaps);
        // The node still appears among the kernel's nodes; it is opening it that fails. This tells
        // it apart from /dev/video9, which was never added.
        locked.openError = EACCES;
        kernel->addNode(locked);
        // Same card name and bus as /dev/video1, so a search by those two alone would be
        // ambiguous.
        kernel->addNode(node("/dev/video10", "Other TV", "PCI:0000:05:00.0", kTvCaps));
        kernel->addAdapter({});
    }

    // What the card for a chosen node lists: (friendly name, moniker) pairs.
    std::vector<std::pair<std::string, std::string>> list(const std::string& device,
                                                          DeviceCategory category) {
        V4l2Options options;
        options.device = device;
        V4l2Card card(kernel, std::move(options));
        // The pairs hold copies of the strings, because the card they come from is destroyed on
        // return.
        std::vector<std::pair<std::string, std::string>> entries;
        for (const DeviceEntry& d : card.devices().list(category).devices)
            entries.emplace_back(d.friendlyName, d.moniker.id);
        return entries;
    }

    // TVStart's search in the lists of the card for a choice: substring, case-sensitive, the
    // last match wins.
    std::string found(const V4l2Choice& choice, DeviceCategory category) {
        // The two names differ: the tuner list has "Tuner" after the card's name, as in "Fake TV
        // Card Tuner (PCI:0000:03:00.0, /dev/video0)". An empty name would match any entry, since
        // find("") returns 0, so the result then depends on what is listed.
        const std::string& text = category == DeviceCategory::VideoInput ? choice.captureDeviceName
                                                                         : choice.tunerDeviceName;
        // Stays empty when nothing matches, which is how the cases below write "not found".
        std::string moniker;
        for (const auto& [name, id] : list(choice.device, category))
            if (name.find(text) != std::string::npos) moniker = id;
        return moniker;
    }

    // Its initializer runs before the constructor's body, so the nodes can be added there although
    // the member is declared last.
    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
};

TEST_F(V4l2DevicesTest, NodesAreTakenInNumberOrder) {
    // Sorted as text, /dev/video10 would come before /dev/video2. The locked and the metadata node
    // are in the list too: it is made without regard to what a node can do.
    EXPECT_EQ(videoNodes(*kernel),
              (std::vector<std::string>{"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video4",
                                        "/dev/video5", "/dev/video10"}));
    EXPECT_EQ(firstTunerNode(kernel), "/dev/video0");
}

TEST_F(V4l2DevicesTest, TheCardListsOnlyTheChosenNodeInTheListsItBelongsTo) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // One path with the exact contents expected of both lists. An empty list means that the node
    // must not appear there, not that the check is skipped.
    struct Case {
        std::string device;
        Entries video;
        Entries tuners;
    } cases[] = {
        {"/dev/video0",
         {{"Fake TV Card (PCI:0000:03:00.0, /dev/video0)", "/dev/video0"}},
         {{"Fake TV Card Tuner (PCI:0000:03:00.0, /dev/video0)", "/dev/video0"}}},
        {"/dev/video10",
         {{"Other TV (PCI:0000:05:00.0, /dev/video10)", "/dev/video10"}},
         {{"Other TV Tuner (PCI:0000:05:00.0, /dev/video10)", "/dev/video10"}}},
        {"/dev/video2", {{"USB Camera (usb-0000:00:14.0-1, /dev/video2)", "/dev/video2"}}, {}},
        {"/dev/video4", {}, {}},  // metadata only
        {"/dev/video5", {}, {}},  // cannot be opened
        {"/dev/video9", {}, {}},  // not there
        {"", {}, {}},             // nothing was chosen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(list(c.device, DeviceCategory::VideoInput), c.video);
        EXPECT_EQ(list(c.device, DeviceCategory::TvTuner), c.tuners);
    }
    // Counted after the cards of all cases are gone, so a descriptor left open by one of them,
    // even by one that lists nothing, would show here.
    EXPECT_EQ(kernel->openDescriptors(), 0);
}

TEST_F(V4l2DevicesTest, TheChosenNodesNamesFindThatNodeAndNoOther) {
    // video1 and video10 are one card on one bus: only the path tells them apart.
    for (const std::string path : {"/dev/video0", "/dev/video1", "/dev/video10"}) {
        SCOPED_TRACE(path);
        const V4l2Choice choice = chooseV4l2Device(kernel, path, "");
        EXPECT_EQ(choice.device, path);
        // The list is built from choice.device and so offers no second node to confuse it with.
        // What these two checks add is that the names in the choice really are parts of the names
        // the card lists.
        EXPECT_EQ(found(choice, DeviceCategory::VideoInput), path);
        EXPECT_EQ(found(choice, DeviceCategory::TvTuner), path);
        EXPECT_TRUE(choice.problems.empty());
    }
}

// What the chosen node says it is, for what efir remembers a card by; nothing for a node that
// could not be read.
TEST_F(V4l2DevicesTest, TheChoiceKeepsWhatANodeThatCouldBeReadSaysItIs) {
    const V4l2Choice chosen = chooseV4l2Device(kernel, "/dev/video0", "");
    // An ASSERT, as the lines below dereference the node.
    ASSERT_TRUE(chosen.node);
    EXPECT_EQ(chosen.node->card, "Fake TV Card");
    EXPECT_EQ(chosen.node->bus, "PCI:0000:03:00.0");
    for (const std::string path : {"/dev/video9", "/dev/video5"})
        EXPECT_FALSE(chooseV4l2Device(kernel, path, "").node) << path;
}

// One call of chooseV4l2Device with the result expected of it.
struct ChoiceCase {
    // Becomes the end of the test's name, so it must be unique and made of characters googletest
    // accepts there.
    const char* name;
    // Empty asks for a search for the first node with a tuner.
    std::string device;
    // Empty leaves the adapter to be found from the node itself.
    std::string i2cBus;
    // A given path is kept even if it cannot be opened: "/dev/video9" stays "/dev/video9", with a
    // problem beside it.
    std::string chosen;
    // Compared whole, so an additional message or another order fails the case as well.
    std::vector<std::string> problems;
    // What TVStart's search finds with the choice's names in the two lists.
    std::string foundCapture;
    // Also empty for a node that captures but has no tuner, such as the camera.
    std::string foundTuner;
};

// googletest finds this overload by the argument's type and prints the case by its name instead of
// its raw content.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2ChoiceTest : public V4l2DevicesTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(V4l2ChoiceTest, ChoosesTheNodeAndReportsWhatCannotBeOpened) {
    const ChoiceCase& c = GetParam();
    // These two are for the cases that give a bus: i2c-7 opens, i2c-8 is refused. /dev/i2c-9 is
    // left out, so that GivenBusMissing finds nothing there.
    kernel->addAdapter({"/dev/i2c-7"});
    kernel->addAdapter({"/dev/i2c-8", EACCES});
    const V4l2Choice choice = chooseV4l2Device(kernel, c.device, c.i2cBus);
    EXPECT_EQ(choice.device, c.chosen);
    EXPECT_EQ(choice.problems, c.problems);
    // A node that could not be opened is not found, and no other card is found in its place.
    EXPECT_EQ(found(choice, DeviceCategory::VideoInput), c.foundCapture);
    EXPECT_EQ(found(choice, DeviceCategory::TvTuner), c.foundTuner);
    // Holds for the failing cases too: neither the check of the node nor that of the bus may leave
    // a descriptor behind.
    EXPECT_EQ(kernel->openDescriptors(), 0);
}

// NoAdapter and GivenBus differ in the bus alone: giving /dev/i2c-7 is what removes the problem. A
// bad bus does not spoil the choice of the node, as in GivenBusLocked, where /dev/video0 is still
// found in both lists.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2ChoiceTest,
    testing::Values(
        ChoiceCase{"FirstWithTuner", "", "", "/dev/video0", {}, "/dev/video0", "/dev/video0"},
        ChoiceCase{"Missing",
                   "/dev/video9",
                   "",
                   "/dev/video9",
                   {"Cannot open /dev/video9: No such file or directory"},
                   "",
                   ""},
        ChoiceCase{"NoPermission",
                   "/dev/video5",
                   "",
                   "/dev/video5",
                   {"Cannot open /dev/video5: Permission denied"},
                   "",
                   ""},
        ChoiceCase{"NotCapture",
                   "/dev/video4",
                   "/dev/i2c-7",
                   "/dev/video4",
                   {"/dev/video4 is no video capture device"},
                   "",
                   ""},
        ChoiceCase{"NoAdapter",
                   "/dev/video2",
                   "",
                   "/dev/video2",
                   {"No I2C bus was found for /dev/video2, so the radio cannot be tuned (give "
                    "one with --i2c)"},
                   "/dev/video2",
                   ""},
        ChoiceCase{"GivenBus", "/dev/video2", "/dev/i2c-7", "/dev/video2", {}, "/dev/video2", ""},
        ChoiceCase{"GivenBusMissing",
                   "/dev/video0",
                   "/dev/i2c-9",
                   "/dev/video0",
                   {"Cannot open /dev/i2c-9: No such file or directory"},
                   "/dev/video0",
                   "/dev/video0"},
        ChoiceCase{"GivenBusLocked",
                   "/dev/video0",
                   "/dev/i2c-8",
                   "/dev/video0",
                   {"Cannot open /dev/i2c-8: Permission denied"},
                   "/dev/video0",
                   "/dev/video0"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(V4l2Choice, WithoutATunerNodeNothingIsChosenAndNothingIsListed) {
    auto kernel = std::make_shared<FakeKernel>();
    // The sole node can capture but has no tuner, so an empty request must end in a problem rather
    // than fall back to the camera.
    kernel->addNode(node("/dev/video0", "USB Camera", "usb-1", kCameraCaps));
    const V4l2Choice choice = chooseV4l2Device(kernel, "", "");
    EXPECT_EQ(choice.device, "");
    EXPECT_EQ(choice.problems,
              std::vector<std::string>{"No V4L2 capture device with a tuner was found"});
    EXPECT_EQ(firstTunerNode(kernel), "");
    V4l2Options options;
    // Passes the empty choice on as it is; the card must take it as no device, not as leave to
    // pick one.
    options.device = choice.device;
    V4l2Card card(kernel, std::move(options));
    EXPECT_TRUE(card.devices().list(DeviceCategory::VideoInput).devices.empty());
}

TEST(V4l2Choice, ATunerNodeWithoutRawYuyvIsNotTheFirstCard) {
    auto kernel = std::make_shared<FakeKernel>();
    auto encoder = node("/dev/video0", "MPEG Encoder", "PCI:0000:03:00.0", kTvCaps);
    // Replaces the node's formats, so that MPEG is all it offers. Its capabilities and bus equal
    // those of /dev/video1, so a choice by capabilities alone would stop at /dev/video0.
    encoder.formats = {V4L2_PIX_FMT_MPEG};
    kernel->addNode(encoder);
    kernel->addNode(node("/dev/video1", "TV Card", "PCI:0000:03:00.0", kTvCaps));
    EXPECT_EQ(firstTunerNode(kernel), "/dev/video1");
}

// cx88's adapter hangs under whichever function of the PCI slot its driver met first.
TEST(V4l2Choice, TheAdapterUnderAnotherFunctionOfTheSlotIsTheCards) {
    auto kernel = std::make_shared<FakeKernel>();
    test::addCard(*kernel, test::cx88Card());
    const V4l2Choice choice = chooseV4l2Device(kernel, "", "");
    EXPECT_EQ(choice.device, "/dev/video0");
    EXPECT_TRUE(choice.problems.empty());
    // The empty problem list above already says that some adapter was found; this names which one.
    EXPECT_EQ(adapterFor(*kernel, "/dev/video0"), "/dev/i2c-3");
}

}  // namespace
}  // namespace efir::v4l2
