// The capture side of the V4L2 backend against a scripted kernel: the pins' media types, the
// format, the live picture, the decoder's standard, the crossbar and the property pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Standards.h"
#include "support/FakeKernel.h"
#include "support/OwnedFrame.h"

namespace efir::v4l2 {
namespace {

using test::FakeKernel;
using test::FakeVideoNode;

// Collects what reaches it from any thread, and lets the test wait for it.
template <typename T>
class Inbox {
  public:
    // Notifies while the mutex is still held; a woken waiter takes the lock once this returns and
    // then sees the new item.
    void add(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        arrived_.notify_all();
    }
    // Hands back a copy made under the lock, so a test can loop over the result while the
    // streaming side goes on adding.
    std::vector<T> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // Empties the inbox and hands its contents to the caller. When the caller ignores the result,
    // the items are destroyed after the lock is released, which is how a test makes a window let
    // go of its frames.
    std::vector<T> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }
    // Counts the items held now, not those added since the call: after takeAll the count starts
    // from zero again, otherwise a test asks for the running total. Gives up after five seconds
    // and returns false, so callers wrap it in ASSERT_TRUE.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return items_.size() >= count; });
    }

  private:
    // Mutable because items() is const and still has to lock.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<T> items_;
};

// Stores a copy of the frame and lets the passed pointer go on return, so recording does not keep
// a driver buffer out of circulation. Tests that count buffers held by the window use KeepingSink
// instead.
class RecordingSink : public VideoSink {
  public:
    void present(std::shared_ptr<const VideoFrame> frame) override {
        frames.add(test::ownedCopy(*frame));
    }
    void clear() override {}
    Inbox<std::shared_ptr<const VideoFrame>> frames;
};

// Keeps every frame as it came, lent or not, as a window holds the frame it shows.
class KeepingSink : public VideoSink {
  public:
    void present(std::shared_ptr<const VideoFrame> frame) override { frames.add(std::move(frame)); }
    void clear() override {}
    Inbox<std::shared_ptr<const VideoFrame>> frames;
};

// One scripted card node, bound the way the graph binds it.
class V4l2CaptureTest : public testing::Test {
  protected:
    // Registers the node before the card is built and the filter bound, so that the path is
    // already known to the kernel when the card looks for it. A test that needs another node or
    // options passes them here, before anything is opened.
    void bind(FakeVideoNode node = {}, V4l2Options options = {}) {
        kernel->addNode(std::move(node));
        // Replaces a reporter set by the caller: problems go to the fixture's inbox, where tests
        // wait for them or check that none came.
        options.reportProblem = [this](const std::string& problem) { problems.add(problem); };
        card = std::make_unique<V4l2Card>(kernel, std::move(options));
        filter = card->bindCaptureFilter({"/dev/video0"});
        // A failed ASSERT leaves bind() but not the test that called it; the test body carries on
        // with a null filter.
        ASSERT_NE(filter, nullptr);
    }
    // Fills in the subtype and the size and leaves the other fields at their defaults, so the
    // tests that use it show that these are enough for setFormat.
    MediaType yuy2(int32_t width, int32_t height) {
        MediaType type;
        type.subtype = kSubtypeYUY2;
        type.format.bmiHeader.biWidth = width;
        type.format.bmiHeader.biHeight = height;
        return type;
    }
    // As the graph does it: the size applied, the preview connected, the graph run.
    void startPreview(int32_t width = 704, int32_t height = 576, VideoSink* to = nullptr) {
        card->findPreviewStreamConfig(*filter)->setFormat(yuy2(width, height));
        // Without a sink of its own a test gets the recording one. A sink passed in must outlive
        // the streaming, since it is handed on by reference.
        card->renderPreviewStream(*filter, to ? *to : sink);
        card->graphStateChanged(filter.get(), GraphState::Running);
    }
    // The card is told first, while the filter still exists to be passed by reference; then the
    // fixture drops its own pointer. Tests check for left mappings and descriptors after both
    // steps.
    void remove() {
        card->filterRemoved(*filter);
        filter.reset();
    }
    // The first byte stands for the whole frame: tests give successive frames different fill
    // values, so the list shows which frames arrived and in what order.
    std::vector<uint8_t> shownFills() {
        std::vector<uint8_t> fills;
        for (const auto& frame : sink.frames.items()) fills.push_back(frame->data.front());
        return fills;
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    // Declared before the card, so it is destroyed after it: the card's problem callback writes
    // here through the fixture pointer.
    Inbox<std::string> problems;
    std::unique_ptr<V4l2Card> card;
    std::shared_ptr<CaptureFilter> filter;
    RecordingSink sink;
};

// The part of a media type that differs between the cases, cut down so that whole lists can be
// compared, order included. Fields that follow from these are checked separately in the test.
struct Offered {
    uint32_t subtype;
    int32_t width;
    int32_t height;
    uint16_t bits;
    bool operator==(const Offered&) const = default;
};

// Lets a failed comparison print readable entries. The subtype is written in hexadecimal, and the
// stream is switched back to decimal before the size, or 720 would appear as 2d0.
std::ostream& operator<<(std::ostream& os, const Offered& o) {
    return os << std::hex << o.subtype << std::dec << " " << o.width << "x" << o.height << " "
              << o.bits;
}

struct FormatCase {
    const char* name;
    FakeVideoNode node;
    std::vector<Offered> offered;
};

// GoogleTest uses this to print the parameter; without it the struct would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// Both maps are keyed by the V4L2 pixel format. A range is a pair of the smallest and the largest
// size; a format in neither map is one the driver lists no sizes for.
FakeVideoNode withSizes(std::map<uint32_t, std::vector<test::FakeSize>> discrete,
                        std::map<uint32_t, std::pair<test::FakeSize, test::FakeSize>> ranges) {
    FakeVideoNode node;
    node.discreteSizes = std::move(discrete);
    node.sizeRanges = std::move(ranges);
    return node;
}

class V4l2FormatTest : public V4l2CaptureTest, public testing::WithParamInterface<FormatCase> {};

// Pin 0 is the input and has no media types; pin 1 carries the list under test. Consistency
// between the header fields is checked for every type, then the list as a whole, so a wrong order
// fails too.
TEST_P(V4l2FormatTest, TheVideoOutputOffersEachFormatAtTheDriversSizesYuyvFirst) {
    bind(GetParam().node);
    const auto pins = filter->enumPins();
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0]->direction(), PinDirection::Input);
    EXPECT_TRUE(pins[0]->enumMediaTypes().empty());
    EXPECT_EQ(pins[1]->direction(), PinDirection::Output);
    std::vector<Offered> offered;
    for (const MediaType& t : pins[1]->enumMediaTypes()) {
        const BitmapInfoHeader& bmi = t.format.bmiHeader;
        offered.push_back({t.subtype, bmi.biWidth, bmi.biHeight, bmi.biBitCount});
        EXPECT_EQ(bmi.biCompression, t.subtype);
        // The image size follows from the other fields: 924 x 576 at 16 bits is 1,064,448 bytes,
        // and at 8 bits 532,224.
        EXPECT_EQ(bmi.biSizeImage, uint32_t(bmi.biWidth * bmi.biHeight * bmi.biBitCount / 8));
        EXPECT_EQ(t.lSampleSize, bmi.biSizeImage);
        // Counted in units of 100 ns: 400,000 of them are 40 ms, or 25 frames a second.
        EXPECT_EQ(t.format.AvgTimePerFrame, 400'000);
    }
    EXPECT_EQ(offered, GetParam().offered);
}

// Grey is offered under its V4L2 code as the subtype, while YUYV is offered as kSubtypeYUY2; the
// expected lists below therefore mix the two kinds of constant.
constexpr uint32_t kGrey = V4L2_PIX_FMT_GREY;
constexpr uint32_t kYuyv = V4L2_PIX_FMT_YUYV;

// Discrete sizes keep the driver's order. A range gives two entries, the largest before the
// smallest, and none in between. In the last case grey has no sizes of its own and falls back to
// 924x576, although YUYV beside it has a range.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2FormatTest,
    testing::Values(
        // Analogue drivers list no sizes: the largest the scaler makes stands for each format.
        FormatCase{"NoSizeList", {}, {{kSubtypeYUY2, 924, 576, 16}, {kGrey, 924, 576, 8}}},
        FormatCase{
            "DiscreteSizes",
            withSizes({{kYuyv, {{720, 576}, {352, 288}}}, {kGrey, {{640, 480}}}}, {}),
            {{kSubtypeYUY2, 720, 576, 16}, {kSubtypeYUY2, 352, 288, 16}, {kGrey, 640, 480, 8}}},
        FormatCase{
            "SizeRange",
            withSizes({}, {{kYuyv, {{48, 32}, {768, 576}}}}),
            {{kSubtypeYUY2, 768, 576, 16}, {kSubtypeYUY2, 48, 32, 16}, {kGrey, 924, 576, 8}}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// An empty call list means that the format must be passed over without reaching the driver.
struct SetFormatCase {
    const char* name;
    uint32_t subtype;
    int32_t width;
    int32_t height;
    std::vector<std::string> calls;
};

void PrintTo(const SetFormatCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2SetFormatTest : public V4l2CaptureTest,
                          public testing::WithParamInterface<SetFormatCase> {};

// Binds the default node and starts no preview, so the calls compared come from binding and one
// setFormat without any streaming.
TEST_P(V4l2SetFormatTest, SetsYuyvAtTheSizeTheDriverCanMake) {
    const SetFormatCase& c = GetParam();
    bind();
    auto config = card->findPreviewStreamConfig(*filter);
    ASSERT_NE(config, nullptr);
    MediaType type = yuy2(c.width, c.height);
    type.subtype = c.subtype;
    config->setFormat(type);
    EXPECT_EQ(kernel->calls("S_FMT"), c.calls);
}

// 2000x2000 shows up in the log as 924x576, the largest size of the default node, while 80x60 goes
// through unchanged. A foreign subtype or a zero width leads to no S_FMT at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2SetFormatTest,
    testing::Values(SetFormatCase{"Native", kSubtypeYUY2, 704, 576, {"S_FMT 704x576 YUYV"}},
                    SetFormatCase{"Small", kSubtypeYUY2, 80, 60, {"S_FMT 80x60 YUYV"}},
                    SetFormatCase{
                        "FittedByDriver", kSubtypeYUY2, 2000, 2000, {"S_FMT 924x576 YUYV"}},
                    SetFormatCase{"OtherSubtype", kSubtypeRGB24, 704, 576, {}},
                    SetFormatCase{"NoSize", kSubtypeYUY2, 0, 576, {}}),
    [](const testing::TestParamInfo<SetFormatCase>& info) { return info.param.name; });

// A frame is the driver's buffer itself, queued again once the window lets go of it; one the
// window still holds when the buffers go keeps its picture, and letting go of it later leaves
// the new buffers alone.
TEST_F(V4l2CaptureTest, FramesAreTheDriversBuffersLentToTheWindow) {
    bind();
    KeepingSink window;
    startPreview(320, 240, &window);
    // Polls for up to five seconds, because a buffer need not be back in the queue at the instant
    // the window drops its frame.
    const auto buffersOut = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (kernel->buffersOut("/dev/video0") != count)
            if (std::chrono::steady_clock::now() > deadline) return false;
        return true;
    };
    // The hold is taken before the bytes are read and lasts until the scan has returned, so the
    // memory cannot change hands halfway through.
    const auto filled = [](const VideoFrame& frame, uint8_t fill) {
        const auto held = frame.hold();
        return std::all_of(frame.bytes(), frame.bytes() + frame.byteCount(),
                           [fill](uint8_t b) { return b == fill; });
    };

    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5A));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5B));
    ASSERT_TRUE(window.frames.waitFor(2));
    ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
    // The window keeps both frames, so two buffers are missing from the driver's queue; a copying
    // sink would leave none missing.
    EXPECT_EQ(kernel->buffersOut("/dev/video0"), 2u);
    // YUYV takes two bytes a pixel: 320 x 2 x 240 = 153,600 bytes.
    EXPECT_EQ(window.frames.items()[0]->byteCount(), 640u * 240);
    EXPECT_TRUE(filled(*window.frames.items()[0], 0x5A));
    // The returned vector is dropped at once and with it the last references to the two frames,
    // which sends their buffers back.
    window.frames.takeAll();
    EXPECT_TRUE(buffersOut(0));

    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x66));
    ASSERT_TRUE(window.frames.waitFor(1));
    ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
    // Another size: the buffers are unmapped and freed while the window holds one of them.
    card->findPreviewStreamConfig(*filter)->setFormat(yuy2(640, 480));
    // The size change has already replaced the buffers, so the frame must have its picture from
    // elsewhere by now.
    EXPECT_TRUE(filled(*window.frames.items()[0], 0x66));
    // Lets go of a frame from the earlier set of buffers. The deliveries that follow show that
    // this late release neither queues a stale buffer nor disturbs the new set.
    window.frames.takeAll();
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x77));
    ASSERT_TRUE(window.frames.waitFor(1));
    EXPECT_EQ(window.frames.items()[0]->width, 640);
    window.frames.takeAll();
    EXPECT_TRUE(buffersOut(0));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x78));
    ASSERT_TRUE(window.frames.waitFor(1));
    EXPECT_TRUE(problems.items().empty());
}

TEST_F(V4l2CaptureTest, StreamsFramesIntoThePreviewAndStopsCleanly) {
    bind();
    startPreview(320, 240);
    ASSERT_TRUE(kernel->streaming("/dev/video0"));
    // The same four buffers that REQBUFS 4 asks for further down; all of them wait in the driver
    // before the first frame.
    EXPECT_EQ(kernel->queuedBuffers("/dev/video0"), 4);

    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5A));
    ASSERT_TRUE(sink.frames.waitFor(1));
    // Copies the pointer out of the temporary list, so the frame stays valid for the checks below.
    const auto frame = sink.frames.items().front();
    EXPECT_EQ(frame->format, PixelFormat::YUY2);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->stride, 640);
    EXPECT_EQ(frame->data, std::vector<uint8_t>(640 * 240, 0x5A));

    // The buffer goes back to the driver for the next frame.
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x11));
    ASSERT_TRUE(sink.frames.waitFor(2));
    EXPECT_EQ(sink.frames.items()[1]->data.front(), 0x11);

    // Stopped, the stream runs on unseen.
    card->graphStateChanged(filter.get(), GraphState::Stopped);
    // Stopping the graph cuts off the sink, not the device. The frame delivered next must be taken
    // from the driver and dropped: the sink still counts two.
    EXPECT_TRUE(kernel->streaming("/dev/video0"));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x33));
    // Comes before the count: otherwise two frames could simply mean that the third had not been
    // processed yet.
    ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
    EXPECT_EQ(sink.frames.items().size(), 2u);

    // The size it has already changes nothing; another one needs the buffers gone.
    kernel->clearCalls();
    card->findPreviewStreamConfig(*filter)->setFormat(yuy2(320, 240));
    EXPECT_TRUE(kernel->calls().empty());
    card->findPreviewStreamConfig(*filter)->setFormat(yuy2(640, 480));
    // The whole log is compared, so the order counts: streaming off, buffers freed, format set,
    // new buffers, streaming on. The graph is stopped at this point and the stream is restarted
    // all the same.
    EXPECT_EQ(kernel->calls(),
              (std::vector<std::string>{"STREAMOFF", "REQBUFS 0", "S_FMT 640x480 YUYV", "REQBUFS 4",
                                        "STREAMON"}));
    card->graphStateChanged(filter.get(), GraphState::Running);
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x22));
    // Three and not four: the frame sent while the graph was stopped never reached the sink.
    ASSERT_TRUE(sink.frames.waitFor(3));
    EXPECT_EQ(sink.frames.items()[2]->width, 640);

    remove();
    // Both counts fall to zero only if every buffer is unmapped and the node is closed when the
    // filter goes.
    EXPECT_EQ(kernel->liveMappings(), 0);
    EXPECT_EQ(kernel->openDescriptors(), 0);
    EXPECT_TRUE(problems.items().empty());
}

TEST_F(V4l2CaptureTest, ANodeThatDisappearsWhileStreamingIsReportedOnce) {
    bind();
    startPreview();
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5A));
    ASSERT_TRUE(sink.frames.waitFor(1));

    kernel->unplug("/dev/video0");
    // The loss is noticed without any call from the test, so the test waits for the message
    // instead of reading the list straight away.
    ASSERT_TRUE(problems.waitFor(1));
    EXPECT_EQ(problems.items(),
              std::vector<std::string>{"Lost the picture from /dev/video0: No such device"});

    // The graph stops and lets the filter go as usual; nothing more arrives or is left open.
    card->graphStateChanged(filter.get(), GraphState::Stopped);
    // Running again tries to start the stream on the missing node, which accounts for the second
    // message expected below. Stopping adds none.
    card->graphStateChanged(filter.get(), GraphState::Running);
    remove();
    EXPECT_EQ(sink.frames.items().size(), 1u);
    EXPECT_EQ(kernel->liveMappings(), 0);
    EXPECT_EQ(kernel->openDescriptors(), 0);
    EXPECT_EQ(problems.items(),
              (std::vector<std::string>{"Lost the picture from /dev/video0: No such device",
                                        "Cannot stream from /dev/video0: No such device"}));
}

TEST_F(V4l2CaptureTest, ACaptureErrorRestartsStreamingInsteadOfEndingThePicture) {
    bind();
    startPreview();
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5A));
    ASSERT_TRUE(sink.frames.waitFor(1));
    kernel->clearCalls();

    kernel->failDequeue("/dev/video0", EIO);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for the restart, since a frame delivered earlier could land in buffers about to be
    // freed. The log was cleared after the first start, so the STREAMON found here belongs to the
    // recovery. On a timeout the loop ends and the checks below fail.
    while (kernel->calls("STREAMON").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x22));
    ASSERT_TRUE(sink.frames.waitFor(2));
    EXPECT_EQ(sink.frames.items()[1]->data.front(), 0x22);
    // No S_FMT among the calls: the format survives the restart, and just the buffers are made
    // anew.
    EXPECT_EQ(kernel->calls(),
              (std::vector<std::string>{"STREAMOFF", "REQBUFS 0", "REQBUFS 4", "STREAMON"}));
    EXPECT_TRUE(problems.items().empty());
    remove();
    EXPECT_EQ(kernel->liveMappings(), 0);
}

TEST_F(V4l2CaptureTest, AnErroredFrameIsNotShownAndLostFramesAreCounted) {
    bind();
    startPreview();
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x11));
    // Carries the driver's error flag: the buffer is dequeued like the others, but its picture
    // must not reach the sink.
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x22, 0, V4L2_BUF_FLAG_ERROR));
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x33));
    // Three frames go missing between 0x33 and 0x44, so the next one delivered has to report a gap
    // of three.
    kernel->dropFrames("/dev/video0", 3);
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x44));
    ASSERT_TRUE(kernel->framesHandled("/dev/video0"));
    EXPECT_EQ(shownFills(), (std::vector<uint8_t>{0x11, 0x33, 0x44}));
    // A recording repeats a frame in the place of each one lost, and counts them.
    std::vector<uint32_t> lostBefore;
    for (const auto& frame : sink.frames.items()) lostBefore.push_back(frame->droppedBefore);
    // The second entry belongs to 0x33 and is 0 even though the errored 0x22 came just before it;
    // the 3 is attached to 0x44, the first frame after the gap.
    EXPECT_EQ(lostBefore, (std::vector<uint32_t>{0, 0, 3}));

    // The errored frame came, so only the gap is a loss; the decoder's page tells it.
    const auto pages = filter->propertyPages();
    ASSERT_TRUE(pages.has_value());
    ASSERT_EQ(pages->at(1).title, "Video Decoder");
    // The count is the last row of the page, hence back().
    EXPECT_EQ(pages->at(1).rows.back(),
              (std::pair<std::string, std::string>{"Dropped frames", "3"}));
}

TEST_F(V4l2CaptureTest, AShortFrameIsPaddedWithBlack) {
    bind();
    startPreview(320, 240);
    // Two hundred full lines of 640 bytes and two bytes more: 128,002 of 153,600. The cut falls
    // inside a four-byte YUYV group, after its first Y and U, so the padding has to start in the
    // middle of a group.
    ASSERT_TRUE(kernel->deliverFrame("/dev/video0", 0x5A, 640 * 200 + 2));
    ASSERT_TRUE(sink.frames.waitFor(1));
    // The reference outlives the temporary list because the sink's inbox still owns the frame.
    const std::vector<uint8_t>& data = sink.frames.items().front()->data;
    ASSERT_EQ(data.size(), 640u * 240);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 640 * 200 + 2),
              std::vector<uint8_t>(640 * 200 + 2, 0x5A));
    // Y 16, U and V 128 from the first byte missing on, pair by pair.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 640 * 200, data.begin() + 640 * 200 + 8),
              (std::vector<uint8_t>{0x5A, 0x5A, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80}));
    // The last group of the frame is black as well, so the padding runs to the very end and not
    // just to the end of the broken line.
    EXPECT_EQ(std::vector<uint8_t>(data.end() - 4, data.end()),
              (std::vector<uint8_t>{0x10, 0x80, 0x10, 0x80}));
}

struct StreamFailureCase {
    const char* name;
    FakeVideoNode node;
    std::string problem;
};

void PrintTo(const StreamFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Lists formats without YUYV, so the preview has nothing it could be set to.
FakeVideoNode greyOnly() {
    FakeVideoNode node;
    node.formats = {kGrey};
    return node;
}

// Buffer requests fail with EBUSY, as when another program is already streaming from the node.
FakeVideoNode busy() {
    FakeVideoNode node;
    node.reqbufsError = EBUSY;
    return node;
}

class V4l2StreamFailureTest : public V4l2CaptureTest,
                              public testing::WithParamInterface<StreamFailureCase> {};

// The two cases fail at different points, one for want of a format and the other at the buffer
// request, yet both must end with one message, no STREAMON and no mapping left behind.
TEST_P(V4l2StreamFailureTest, ANodeThatCannotStreamIsReportedAndLeftAsItWas) {
    bind(GetParam().node);
    startPreview();
    ASSERT_TRUE(problems.waitFor(1));
    EXPECT_EQ(problems.items(), std::vector<std::string>{GetParam().problem});
    EXPECT_TRUE(kernel->calls("STREAMON").empty());
    EXPECT_EQ(kernel->liveMappings(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2StreamFailureTest,
    testing::Values(StreamFailureCase{"NoYuyv", greyOnly(), "/dev/video0 gives no YUYV picture"},
                    StreamFailureCase{"Busy", busy(),
                                      "Cannot stream from /dev/video0: Device or resource busy"}),
    [](const testing::TestParamInfo<StreamFailureCase>& info) { return info.param.name; });

TEST_F(V4l2CaptureTest, TheDecoderSetsTheStandardTheFormatNames) {
    bind();
    AnalogVideoDecoder* decoder = filter->analogVideoDecoder();
    ASSERT_NE(decoder, nullptr);
    // The order matters, since each entry starts from the standard the previous ones left: the
    // second 0x10 makes no call because the first has already set PAL B. The numbers in the
    // expected calls are hexadecimal.
    const std::vector<std::pair<int32_t, std::vector<std::string>>> cases{
        {kAnalogVideoSECAM_K, {"S_STD 100000"}},  // V4L2_STD_SECAM_K
        {0x10, {"S_STD 1"}},                      // PAL B
        {0x10, {}},                               // the node's current one
        {0x3, {}},                                // two formats at once name no standard
        {0x20000000, {}},
    };
    for (const auto& [format, calls] : cases) {
        kernel->clearCalls();
        decoder->putTVFormat(format);
        EXPECT_EQ(kernel->calls("S_STD"), calls) << std::hex << format;
    }
    // The two formats that made no call have left PAL B in place.
    EXPECT_EQ(kernel->standard("/dev/video0"), V4L2_STD_PAL_B);
}

// Pairs what the user asked for with what the kernel must end up with and what the property page
// must show.
struct ChosenCase {
    const char* name;
    std::string standard;  // --standard
    std::string input;     // --input
    v4l2_std_id readStandard;
    int readInput;
    std::string shownStandard;
    std::string shownInput;
};

class V4l2ChosenTest : public V4l2CaptureTest, public testing::WithParamInterface<ChosenCase> {};

// SECAM K on the antenna input, as the logic asks, unless the user chose others; applied
// while the preview streams, which streams on; the property pages show what is in effect.
TEST_P(V4l2ChosenTest, TheStandardAndInputInEffectAreTheChosenOnes) {
    V4l2Options options;
    options.standard = standardNamed(GetParam().standard);
    options.input = GetParam().input;
    bind({}, options);
    auto tuner = card->devices().bindTuner({"/dev/video0"});
    ASSERT_NE(tuner, nullptr);
    startPreview();
    // Starts after the preview is up, so the captured text covers the two calls below; a refused
    // ioctl would be written there.
    testing::internal::CaptureStderr();
    // SECAM K and the antenna are requested in every case; when the options name something else,
    // the options must win.
    filter->analogVideoDecoder()->putTVFormat(kAnalogVideoSECAM_K);
    tuner->putInputType(0, kTunerInputAntenna);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kernel->standard("/dev/video0"), GetParam().readStandard);
    EXPECT_EQ(kernel->input("/dev/video0"), GetParam().readInput);
    EXPECT_TRUE(kernel->streaming("/dev/video0"));
    const auto pages = filter->propertyPages();
    ASSERT_TRUE(pages.has_value());
    for (const PropertyPage& page : *pages) {
        if (page.title != "Video Decoder") continue;
        EXPECT_EQ(page.rows, (std::vector<std::pair<std::string, std::string>>{
                                 {"Video standard", GetParam().shownStandard},
                                 {"Video input", GetParam().shownInput},
                                 {"Dropped frames", "0"}}));
    }
}

// Names match whatever their case: "s-video" finds the input called S-Video, and "ntsc-m" is shown
// as NTSC-M. An input can also be given by number, as "1" for Composite1.
INSTANTIATE_TEST_SUITE_P(
    Choices, V4l2ChosenTest,
    testing::Values(
        ChosenCase{"Defaults", "", "", V4L2_STD_SECAM_K, 0, "SECAM-K", "Television"},
        ChosenCase{"ByName", "ntsc-m", "s-video", V4L2_STD_NTSC_M, 2, "NTSC-M", "S-Video"},
        ChosenCase{"ByNumber", "SECAM-DK", "1", V4L2_STD_SECAM_DK, 1, "SECAM-DK", "Composite1"}),
    [](const testing::TestParamInfo<ChosenCase>& info) { return std::string(info.param.name); });

TEST_F(V4l2CaptureTest, ARefusedStandardIsWrittenToTheStandardErrorOutput) {
    V4l2Options options;
    options.standard = standardNamed("PAL-I");  // one the card does not know
    bind({}, options);
    testing::internal::CaptureStderr();
    filter->analogVideoDecoder()->putTVFormat(kAnalogVideoSECAM_K);
    // The message holds the value tried, 0x10 for PAL I, not the SECAM K passed to putTVFormat:
    // the user's choice replaced it before the call was made.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "efir: VIDIOC_S_STD 0x10 on /dev/video0: Invalid argument (errno 22)\n");
    // After the refusal the node keeps the standard it had; SECAM K is not tried as a fallback.
    EXPECT_EQ(kernel->standard("/dev/video0"), V4L2_STD_PAL_BG);
}

TEST_F(V4l2CaptureTest, ANodeWithoutStandardsOffersNoDecoder) {
    FakeVideoNode node;
    // With no standards there is nothing to set, and callers must be ready for the null pointer
    // this gives.
    node.standards.clear();
    bind(node);
    EXPECT_EQ(filter->analogVideoDecoder(), nullptr);
}

TEST_F(V4l2CaptureTest, TheCrossbarCarriesTheInputsWithTheirConnectorsAndRoutesThem) {
    bind();
    auto crossbar = card->findCrossbar(*filter);
    ASSERT_NE(crossbar, nullptr);
    int32_t outputs = 0, inputs = 0;
    crossbar->getPinCounts(outputs, inputs);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inputs, 5);
    std::vector<int32_t> types;
    // Goes one past the last input on purpose: the sixth entry has to be 0, the answer for a pin
    // that does not exist.
    for (int32_t i = 0; i <= inputs; ++i) types.push_back(crossbar->pinPhysicalType(true, i));
    EXPECT_EQ(types, (std::vector<int32_t>{PhysConn_Video_Tuner, PhysConn_Video_Composite,
                                           PhysConn_Video_SVideo, PhysConn_Audio_Tuner,
                                           PhysConn_Audio_Line, 0}));
    EXPECT_EQ(crossbar->pinPhysicalType(false, 0), PhysConn_Video_VideoDecoder);
    EXPECT_EQ(crossbar->pinPhysicalType(false, 1), PhysConn_Audio_AudioDecoder);
    EXPECT_EQ(crossbar->pinPhysicalType(false, 2), 0);

    // Pairs are output pin, then input pin. Video inputs take pins 0 to 2 and audio inputs follow,
    // so pin 4 is audio input 4 - 3 = 1, which gives S_AUDIO 1.
    const std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<std::string>>> routes{
        {{1, 4}, {"S_AUDIO 1"}},
        {{1, 3}, {"S_AUDIO 0"}},
        {{0, 2}, {"S_INPUT 2"}},
        {{0, 3}, {}},  // an audio input cannot feed the video decoder
        {{1, 0}, {}},  // nor a video input the audio decoder
        {{2, 0}, {}},
    };
    for (const auto& [route, calls] : routes) {
        kernel->clearCalls();
        crossbar->route(route.first, route.second);
        // Both kinds of call are gathered, so a route that also switched the other kind of input
        // would fail here.
        std::vector<std::string> made = kernel->calls("S_AUDIO");
        for (const std::string& line : kernel->calls("S_INPUT")) made.push_back(line);
        EXPECT_EQ(made, calls) << route.first << " " << route.second;
    }
    // What the last accepted routes set, audio input 0 and video input 2; the three refused ones
    // changed neither.
    EXPECT_EQ(kernel->audio("/dev/video0"), 0u);
    EXPECT_EQ(kernel->input("/dev/video0"), 2);
}

TEST_F(V4l2CaptureTest, WithoutAudioInputsTheCrossbarHasNoAudioDecoder) {
    // Drivers whose sound follows the video input list no audio inputs.
    FakeVideoNode node;
    node.audioInputs.clear();
    bind(node);
    auto crossbar = card->findCrossbar(*filter);
    ASSERT_NE(crossbar, nullptr);
    int32_t outputs = 0, inputs = 0;
    crossbar->getPinCounts(outputs, inputs);
    // The audio decoder pin goes away along with the audio inputs, leaving one output and the
    // three video inputs; asking for output 1 then gives 0.
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(crossbar->pinPhysicalType(false, 1), 0);
}

TEST_F(V4l2CaptureTest, ThePropertyPagesShowTheControlsAndInputs) {
    FakeVideoNode node;
    // A menu control with the value 1: the page must show the entry at that index, "Stereo",
    // rather than the number.
    node.controls.push_back({V4L2_CID_AUDIO_BALANCE + 100,
                             "Audio Mode",
                             V4L2_CTRL_TYPE_MENU,
                             1,
                             0,
                             {"Mono", "Stereo"}});
    bind(node);
    const auto pages = filter->propertyPages();
    ASSERT_TRUE(pages.has_value());
    // A missing page is recorded as a failure and yields no rows, so the remaining pages are still
    // compared. ASSERT cannot be used here, as it needs a function returning void.
    auto page = [&](const std::string& title) {
        for (const PropertyPage& p : *pages)
            if (p.title == title) return p.rows;
        ADD_FAILURE() << "no page " << title;
        return std::vector<std::pair<std::string, std::string>>{};
    };
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The card unmutes its sound when its filter is bound.
    EXPECT_EQ(page("Controls"),
              (Rows{{"Brightness", "32768"}, {"Mute", "Off"}, {"Audio Mode", "Stereo"}}));
    // The current input is marked once among the video inputs and once among the audio inputs, as
    // the two are selected separately.
    EXPECT_EQ(page("Inputs"), (Rows{{"Video input 0", "Television (Tuner), selected"},
                                    {"Video input 1", "Composite1 (Composite)"},
                                    {"Video input 2", "S-Video (S-Video)"},
                                    {"Audio input 0", "Tuner (Tuner audio), selected"},
                                    {"Audio input 1", "Line (Line in)"}}));
    EXPECT_EQ(page("Video Decoder"), (Rows{{"Video standard", "PAL-BG"},
                                           {"Video input", "Television"},
                                           {"Dropped frames", "0"}}));
    EXPECT_EQ(page("Device"), (Rows{{"Name", "Fake TV Card"},
                                    {"Driver", "bttv"},
                                    {"Bus", "PCI:0000:03:00.0"},
                                    {"Node", "/dev/video0"}}));
}

}  // namespace
}  // namespace efir::v4l2
