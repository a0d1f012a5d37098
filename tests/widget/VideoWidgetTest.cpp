#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <algorithm>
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

// The widget drawn three ways: grabbed, into a 32-bit image it writes straight into (at an
// offset), and into a byte-order image it cannot write into. All three must agree.
QImage shownEveryWay(VideoWidget& w) {
    const QImage grabbed = shown(w);
    QImage direct(w.width() + 7, w.height() + 5, QImage::Format_RGB32);
    direct.fill(Qt::white);
    w.render(&direct, QPoint(4, 3));
    QImage other(w.size(), QImage::Format_RGBX8888);
    w.render(&other);
    EXPECT_EQ(direct.copy(4, 3, w.width(), w.height()), grabbed);
    EXPECT_EQ(other.convertToFormat(QImage::Format_RGB32), grabbed);
    return grabbed;
}

QImage asImage(const std::vector<uint32_t>& pixels, int width, int height) {
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                  QImage::Format_RGB32)
        .copy();
}

// At its own size the picture is the converted frame on every way of drawing it (the window's
// own pixels are written without a copy), after a change of values too, and the screenshot
// picture is that of the newest frame.
TEST(VideoWidgetOwnSize, ThePictureIsTheConvertedFrameEveryWay) {
    VideoWidget w;
    w.resize(80, 60);
    const auto bars = barsFrame(80, 60);
    w.present(bars);
    QApplication::processEvents();
    EXPECT_EQ(shownEveryWay(w), asImage(converted(*bars), 80, 60));

    ColorValues values;
    values.brightness = 2000;
    values.contrast = 15000;
    values.hue = 30;
    values.saturation = 5000;
    values.gamma = 150;
    w.setColorValues(values);
    EXPECT_EQ(shownEveryWay(w), asImage(converted(*bars, values), 80, 60));

    const auto solid = solidFrame(80, 60, kBars[3]);
    w.present(solid);
    QApplication::processEvents();
    EXPECT_EQ(shown(w), asImage(converted(*solid, values), 80, 60));
    EXPECT_EQ(w.picture(), asImage(converted(*solid, values), 80, 60));
}

bool between(QRgb c, QRgb a, QRgb b) {
    const auto inside = [](int v, int x, int y) {
        return std::min(x, y) <= v && v <= std::max(x, y);
    };
    return inside(qRed(c), qRed(a), qRed(b)) && inside(qGreen(c), qGreen(a), qGreen(b)) &&
           inside(qBlue(c), qBlue(a), qBlue(b));
}

// Bars frames enlarged (a window from a small frame, full screen from PAL, full screen with bars
// kept in shape): each bar's middle and the corners keep the frame's colours, the step between
// two bars is smoothed (blended values between the two colours, not a jump), and everything
// beside the picture is black.
TEST(VideoWidgetScaling, PictureIsSmoothedWhereTheFrameHasEdges) {
    struct Case {
        const char* name;
        QSize frame, widget;
        bool keep;
        QRect picture;
    } const cases[] = {
        {"window", {80, 60}, {235, 168}, false, {0, 0, 235, 168}},
        {"full screen", {704, 576}, {1920, 1080}, false, {0, 0, 1920, 1080}},
        {"full screen in shape", {704, 576}, {1920, 1080}, true, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoWidget w;
        w.resize(c.widget);
        w.setKeepAspectRatio(c.keep);
        auto frame = barsFrame(c.frame.width(), c.frame.height());
        frame->displayAspect = 4.0 / 3.0;
        const std::vector<uint32_t> colours = converted(*frame);
        w.present(frame);
        QApplication::processEvents();
        const QImage image = shownEveryWay(w);
        ASSERT_EQ(image.size(), c.widget);

        const QRect& p = c.picture;
        const int fw = c.frame.width(), fh = c.frame.height();
        // Where a frame pixel's centre lands in the widget.
        const auto wx = [&](int fx) { return p.x() + (2 * fx + 1) * p.width() / (2 * fw); };
        const auto wy = [&](int fy) { return p.y() + (2 * fy + 1) * p.height() / (2 * fh); };
        const auto colour = [&](int fx, int fy) { return colours[fy * fw + fx]; };
        EXPECT_EQ(image.pixel(p.left(), p.top()), colour(0, 0));
        EXPECT_EQ(image.pixel(p.right(), p.bottom()), colour(fw - 1, fh - 1));
        const int fy = fh / 4, y = wy(fy);
        for (int bar = 0; bar < 7; ++bar) {
            SCOPED_TRACE(bar);
            const int left = bar * fw / 8 + fw / 16, right = left + fw / 8;
            const QRgb a = colour(left, fy), b = colour(right, fy);
            EXPECT_EQ(image.pixel(wx(left), y), a);
            int blended = 0;
            for (int x = wx(left); x <= wx(right); ++x) {
                ASSERT_TRUE(between(image.pixel(x, y), a, b)) << x;
                blended += image.pixel(x, y) != a && image.pixel(x, y) != b;
            }
            EXPECT_GE(blended, p.width() / fw - 1) << "a stair step, not a smooth edge";
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!p.contains(x, y)) {
                    ASSERT_EQ(image.pixel(x, y), kBlack) << x << "," << y;
                }
    }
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
    // Half size: widget pixel (x, y) shows the frame around (2x, 2y); both points sit mid-bar.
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
