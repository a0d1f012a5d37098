// The video widget on a real X server, where it puts its pictures itself through shared memory:
// what the server shows must be what Qt paints for the same frame (grab() paints through Qt).
// ctest runs these under Xvfb with QT_QPA_PLATFORM=xcb; elsewhere they skip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "ui/OnScreenText.h"
#include "ui/VideoWidget.h"
#include "ui/XVideoOutput.h"

namespace efir {
namespace {

std::shared_ptr<VideoFrame> rampFrame(int width, int height) {
    auto f = std::make_shared<VideoFrame>(VideoFrame{PixelFormat::YUY2, width, height, width * 2,
                                                     std::vector<uint8_t>(width * height * 2)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            uint8_t* pair = f->data.data() + y * f->stride + x * 2;
            pair[0] = pair[2] = static_cast<uint8_t>(16 + (x * 219 / width));
            pair[1] = static_cast<uint8_t>(y * 255 / height);
            pair[3] = static_cast<uint8_t>(255 - y * 255 / height);
        }
    return f;
}

QImage onServer(const QWidget& w) {
    return w.screen()
        ->grabWindow(w.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(0, 0, w.width(), w.height());
}

QImage paintedByQt(VideoWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The server shows the picture Qt paints, within two seconds.
::testing::AssertionResult showsWhatQtPaints(VideoWidget& w) {
    QElapsedTimer clock;
    clock.start();
    QImage server;
    QImage qt;
    do {
        QApplication::processEvents();
        server = onServer(w);
        qt = paintedByQt(w);
        if (!server.isNull() && server == qt) return ::testing::AssertionSuccess();
    } while (clock.elapsed() < 2000);
    int differing = 0;
    for (int y = 0; y < std::min(server.height(), qt.height()); ++y)
        for (int x = 0; x < std::min(server.width(), qt.width()); ++x)
            differing += server.pixel(x, y) != qt.pixel(x, y);
    return ::testing::AssertionFailure()
           << "server " << server.width() << "x" << server.height() << ", Qt " << qt.width() << "x"
           << qt.height() << ", " << differing << " pixels differ";
}

bool waitExposed(const QWidget& top) {
    QElapsedTimer clock;
    clock.start();
    while (!(top.windowHandle() && top.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QApplication::processEvents();
    return top.windowHandle() && top.windowHandle()->isExposed();
}

class VideoOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        video = new VideoWidget;
        osd = new OnScreenText(*video);
        layout->addWidget(video);
    }
    void showAt(QSize size) {
        window.resize(size);
        window.show();
        ASSERT_TRUE(waitExposed(window));
    }

    QWidget window;
    VideoWidget* video = nullptr;
    OnScreenText* osd = nullptr;
};

TEST_F(VideoOnX, TheServerShowsWhatQtWouldPaintEveryWay) {
    struct Case {
        const char* what;
        QSize window;
        bool keepAspect;
        QString text;
    };
    const Case cases[] = {
        {"at the frame's own size", {352, 288}, false, {}},
        {"smaller, stretched", {235, 187}, false, {}},
        {"larger, in shape between bars", {500, 250}, true, {}},
        {"with the on-screen text", {300, 240}, false, QStringLiteral("2 · R6 · NTV")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showAt(c.window);
        video->setKeepAspectRatio(c.keepAspect);
        auto frame = rampFrame(352, 288);
        frame->displayAspect = 4.0 / 3.0;
        video->present(frame);
        EXPECT_TRUE(showsWhatQtPaints(*video));
        if (!c.text.isEmpty()) {
            const QRgb under = onServer(*video).pixel(11, 18);
            osd->showText(c.text, 60000);
            EXPECT_TRUE(showsWhatQtPaints(*video));
            // The translucent box darkens the picture under it.
            const QRgb over = onServer(*video).pixel(11, 18);
            EXPECT_LT(qGray(over), qGray(under) * 3 / 4) << std::hex << under << " " << over;
        }
        // Its own way to a 24-bit screen, not fallen back to Qt's painting; Qt's on others.
        EXPECT_EQ(video->testAttribute(Qt::WA_PaintOnScreen), video->screen()->depth() == 24);
    }
    video->clear();
    EXPECT_TRUE(showsWhatQtPaints(*video));  // black
}

TEST_F(VideoOnX, MovedIntoAnotherWindowItShowsThere) {
    showAt({320, 240});
    video->present(rampFrame(352, 288));
    ASSERT_TRUE(showsWhatQtPaints(*video));
    // As the full-screen window takes it: a new native window under another top level.
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(video);
    other.resize(400, 300);
    other.show();
    video->show();
    ASSERT_TRUE(waitExposed(other));
    video->present(rampFrame(352, 288));
    EXPECT_TRUE(showsWhatQtPaints(*video));
    window.layout()->addWidget(video);  // back, before `other` goes
}

TEST_F(VideoOnX, AWindowOfAnotherPixelLayoutIsLeftToQt) {
    // A translucent window has 32-bit pixels with alpha, which the shared pictures do not fill.
    window.setAttribute(Qt::WA_TranslucentBackground);
    showAt({320, 240});
    video->present(rampFrame(352, 288));
    EXPECT_TRUE(showsWhatQtPaints(*video));
    EXPECT_FALSE(video->testAttribute(Qt::WA_PaintOnScreen));
}

// The next picture goes into the other buffer while the server may still read the last one: the
// GUI thread never waits for the server, and the window shows the newest picture.
TEST_F(VideoOnX, TwoBuffersSoDrawingNeverWaitsForTheServer) {
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.resize(64, 48);
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!window.windowHandle()->isExposed() && clock.elapsed() < 2000)
        QApplication::processEvents();
    std::unique_ptr<XVideoOutput> output =
        XVideoOutput::open(static_cast<uint32_t>(window.winId()));
    ASSERT_TRUE(output);
    auto fill = [&](uint32_t colour) {
        int stride = 0;
        uint32_t* pixels = output->pixels(64, 48, stride);
        if (pixels != nullptr) std::fill(pixels, pixels + stride * 48, colour);
        return pixels;
    };
    uint32_t* first = fill(0xFF0000);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(output->put());
    uint32_t* second = fill(0x00FF00);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    ASSERT_TRUE(output->put());

    clock.restart();
    while (!output->ready() && clock.elapsed() < 2000) QApplication::processEvents();
    EXPECT_EQ(fill(0x0000FF), first);  // the older one, once the server is done with it
    const QImage shown = onServer(window);
    EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
}

}  // namespace
}  // namespace efir
