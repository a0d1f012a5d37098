#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "controls/FrameConverter.h"
#include "ui/VideoWidget.h"

namespace efir {
namespace {

struct Yuv {
    uint8_t y, u, v;
};

// Eight colour bars, the lower half in reverse order, so both directions of the stretch show.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {235, 128, 128}};

int barAt(int x, int y, int width, int height) {
    const int bar = x * 8 / width;
    return y < height / 2 ? bar : 7 - bar;
}

std::shared_ptr<VideoFrame> barsFrame(int width, int height) {
    auto f = std::make_shared<VideoFrame>(VideoFrame{PixelFormat::YUY2, width, height, width * 2,
                                                     std::vector<uint8_t>(width * height * 2)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            const Yuv& c = kBars[barAt(x, y, width, height)];
            uint8_t* pair = f->data.data() + y * f->stride + x * 2;
            pair[0] = pair[2] = c.y;
            pair[1] = c.u;
            pair[3] = c.v;
        }
    return f;
}

std::shared_ptr<VideoFrame> solidFrame(int width, int height, Yuv c) {
    auto f = std::make_shared<VideoFrame>(VideoFrame{PixelFormat::YUY2, width, height, width * 2,
                                                     std::vector<uint8_t>(width * height * 2)});
    for (size_t i = 0; i < f->data.size(); i += 4) {
        f->data[i] = f->data[i + 2] = c.y;
        f->data[i + 1] = c.u;
        f->data[i + 3] = c.v;
    }
    return f;
}

// What the converter makes of a frame with the given values, as the widget should show it.
std::vector<uint32_t> converted(const VideoFrame& f, const ColorValues& values = {}) {
    FrameConverter converter;
    converter.setColorValues(values);
    std::vector<uint32_t> out(f.width * f.height);
    EXPECT_TRUE(converter.convert(f, out.data(), f.width));
    return out;
}

QImage shown(VideoWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool allPixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

constexpr QRgb kBlack = 0xFF000000;

class VideoWidgetTest : public ::testing::Test {
  protected:
    VideoWidgetTest() { widget.resize(235, 168); }
    void settle() { QApplication::processEvents(); }

    VideoWidget widget;
};

TEST_F(VideoWidgetTest, BlackBeforeTheFirstFrameAndAfterClear) {
    EXPECT_TRUE(allPixels(shown(widget), kBlack));

    widget.present(barsFrame(80, 60));
    settle();
    EXPECT_FALSE(allPixels(shown(widget), kBlack));

    widget.clear();
    settle();
    EXPECT_TRUE(allPixels(shown(widget), kBlack));
}

// An 80x60 frame over 235x168: every pixel of the widget is a pixel of the frame, blown up
// without blending, and each bar lands where the stretch puts it.
TEST_F(VideoWidgetTest, SmallFrameFillsTheWidgetBlockyAndInPlace) {
    const auto frame = barsFrame(80, 60);
    const std::vector<uint32_t> colours = converted(*frame);
    widget.present(frame);
    settle();
    const QImage image = shown(widget);
    ASSERT_EQ(image.size(), QSize(235, 168));

    const std::set<QRgb> palette(colours.begin(), colours.end());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_TRUE(palette.count(image.pixel(x, y)))
                << "blended or uncovered pixel at " << x << "," << y;

    for (int half = 0; half < 2; ++half)
        for (int bar = 0; bar < 8; ++bar) {
            const int fx = bar * 10 + 5, fy = half * 30 + 15;  // centre of a bar in the frame
            const int wx = (2 * fx + 1) * 235 / 160, wy = (2 * fy + 1) * 168 / 120;
            EXPECT_EQ(image.pixel(wx, wy), colours[fy * 80 + fx])
                << "bar " << bar << " half " << half;
        }
    // The corners belong to the corner pixels of the frame.
    EXPECT_EQ(image.pixel(0, 0), colours[0]);
    EXPECT_EQ(image.pixel(234, 167), colours[80 * 60 - 1]);
}

TEST_F(VideoWidgetTest, FollowsFrameSizeAndWidgetSize) {
    widget.present(barsFrame(80, 60));
    settle();
    const Yuv blueish{41, 240, 110};
    const auto small = solidFrame(16, 8, blueish);
    widget.present(small);
    widget.resize(100, 50);
    settle();
    const QImage image = shown(widget);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_TRUE(allPixels(image, converted(*small)[0]));

    const auto wide = barsFrame(704, 576);
    widget.present(wide);
    widget.resize(352, 288);
    settle();
    const QImage half = shown(widget);
    const std::vector<uint32_t> colours = converted(*wide);
    // Half size: widget pixel (x, y) shows frame pixel (2x, 2y); both points sit mid-bar.
    EXPECT_EQ(half.pixel(22, 72), colours[144 * 704 + 44]);
    EXPECT_EQ(half.pixel(22, 216), colours[432 * 704 + 44]);
    EXPECT_NE(colours[144 * 704 + 44], colours[432 * 704 + 44]);
}

// A 4:3 frame in a 300x150 widget: off, it covers the widget; on, it is 200 wide in the middle
// with black bars beside it. A 1:1 file picture in a tall widget gets bars above and below.
TEST_F(VideoWidgetTest, KeepingTheAspectRatioPutsBlackBarsAroundThePicture) {
    const QRgb white = converted(*solidFrame(2, 2, {235, 128, 128}))[0];
    struct Case {
        const char* name;
        QSize size;
        double aspect;
        bool keep;
        QRect picture;
    } const cases[] = {
        {"stretched", {300, 150}, 4.0 / 3.0, false, {0, 0, 300, 150}},
        {"bars beside", {300, 150}, 4.0 / 3.0, true, {50, 0, 200, 150}},
        {"bars above and below", {100, 200}, 1.0, true, {0, 50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoWidget w;
        w.resize(c.size);
        w.setKeepAspectRatio(c.keep);
        auto frame = solidFrame(64, 48, {235, 128, 128});
        frame->displayAspect = c.aspect;
        w.present(frame);
        settle();
        const QImage image = shown(w);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), c.picture.contains(x, y) ? white : kBlack)
                    << x << "," << y;
    }
}

// The widget deinterlaces what it shows: with line doubling the bottom field's lines are gone.
TEST_F(VideoWidgetTest, AnInterlacedFrameIsShownDeinterlaced) {
    widget.resize(16, 16);
    auto frame = solidFrame(16, 16, {235, 128, 128});
    frame->interlaced = true;
    for (int y = 1; y < 16; y += 2)
        for (int x = 0; x < 32; x += 2) frame->data[y * frame->stride + x] = 16;  // black luma
    widget.present(frame);
    settle();
    const QRgb white = converted(*solidFrame(2, 2, {235, 128, 128}))[0];
    EXPECT_NE(shown(widget).pixel(0, 1), white);  // combed as it came

    widget.setDeinterlace(Deinterlace::LineDoubling);
    EXPECT_TRUE(allPixels(shown(widget), white));
}

TEST_F(VideoWidgetTest, ColourValuesRedrawTheFrameOnScreen) {
    const Yuv redish{81, 90, 240};
    const auto frame = solidFrame(32, 16, redish);
    widget.present(frame);
    settle();
    EXPECT_TRUE(allPixels(shown(widget), converted(*frame)[0]));

    ColorValues grey;
    grey.saturation = 0;
    widget.setColorValues(grey);
    const QRgb expected = converted(*frame, grey)[0];
    EXPECT_EQ(qRed(expected), qBlue(expected));
    EXPECT_TRUE(allPixels(shown(widget), expected));
}

TEST_F(VideoWidgetTest, FramesThatDoNotHoldAPictureShowBlack) {
    widget.present(barsFrame(80, 60));
    settle();
    auto cut = barsFrame(80, 60);
    cut->data.resize(cut->data.size() / 2);
    widget.present(cut);
    settle();
    EXPECT_TRUE(allPixels(shown(widget), kBlack));
}

// Counts the queued calls that cross to the GUI thread (they are queued on the application).
class QueuedCalls : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) ++count;
        return false;
    }
    int count = 0;
};

TEST_F(VideoWidgetTest, ManyFramesBetweenPaintsMakeOneRequestAndShowTheNewest) {
    QueuedCalls calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    const Yuv first{60, 200, 60}, last{200, 60, 200};
    for (int i = 0; i < 500; ++i) widget.present(solidFrame(16, 16, i == 499 ? last : first));
    settle();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(allPixels(shown(widget), converted(*solidFrame(16, 16, last))[0]));

    widget.clear();
    settle();
    EXPECT_EQ(calls.count, 2);
}

TEST_F(VideoWidgetTest, FramesFromAnotherThreadEndWithTheNewestShown) {
    const Yuv other{60, 200, 60}, last{200, 60, 200};
    std::atomic<bool> done = false;
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) widget.present(solidFrame(64, 48, i == 1999 ? last : other));
        done = true;
    });
    while (!done) settle();
    producer.join();
    settle();
    EXPECT_TRUE(allPixels(shown(widget), converted(*solidFrame(64, 48, last))[0]));
}

// The producer stops before the widget goes; a repaint request still queued then must be
// dropped, not run on the destroyed widget.
TEST(VideoWidgetLifetime, DestroyedWithARequestStillQueued) {
    for (int round = 0; round < 20; ++round) {
        auto widget = std::make_unique<VideoWidget>();
        widget->resize(64, 48);
        std::thread producer([&] {
            for (int i = 0; i < 200; ++i) widget->present(barsFrame(64, 48));
        });
        if (round % 2) QApplication::processEvents();  // sometimes mid-stream
        producer.join();
        if (round % 2 == 0) {
            ASSERT_TRUE(allPixels(shown(*widget), kBlack)) << "the request should still be queued";
        }
        widget.reset();
        QApplication::processEvents();
    }
}

TEST_F(VideoWidgetTest, DoubleClickIsReportedAndKeysPassOnToTheForm) {
    int doubleClicks = 0;
    QObject::connect(&widget, &VideoWidget::doubleClicked, [&] { ++doubleClicks; });

    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &click);
    EXPECT_EQ(doubleClicks, 1);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&widget, &key);
    EXPECT_FALSE(key.isAccepted());
}

}  // namespace
}  // namespace efir
