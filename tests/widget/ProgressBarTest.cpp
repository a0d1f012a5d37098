#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>

#include "platform/sim/SimCard.h"
#include "support/Fakes.h"
#include "ui/Application.h"
#include "ui/Form2.h"

namespace efir {
namespace {

// The inside of the bar, without the rounded frame that blends into what lies behind it.
QRect inside(const QWidget& bar) {
    return bar.rect().adjusted(3, 3, -3, -3);
}

// What the screen shows of the bar: its part of its window's backing store.
QImage onScreen(QWidget& bar) {
    const QRect area = inside(bar).translated(bar.mapTo(bar.window(), QPoint(0, 0)));
    return bar.screen()
        ->grabWindow(bar.window()->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The bar as it draws itself at its current position.
QImage drawn(QWidget& bar) {
    return bar.grab(inside(bar)).toImage().convertToFormat(QImage::Format_RGB32);
}

// The bar's ticks on a 90-second file: a step of one, now and then, at every tick.
TEST(ProgressBar, EveryStepOfAPlayingFileReachesTheScreen) {
    const auto folder = std::filesystem::temp_directory_path() / "efir-progress-test";
    std::filesystem::remove_all(folder);
    sim::SimTrace scratch;
    test::RecordingErrors errors{test::Log(scratch)};
    test::ScriptedFileDialog dialog;  // cancelled: the page holds no file
    {
        Application app(test::simBackends(test::Harness::quietConfig()),
                        ChannelFileLocation{folder / "CH.dat", folder / "exe" / "CH.dat"},
                        Services{&errors, &dialog, nullptr, {}});
        app.start();
        TForm2& form2 = app.form2();
        form2.pageControl()->setCurrentIndex(2);
        auto* bar = form2.findChild<QProgressBar*>("ProgressBar1");
        ASSERT_NE(bar, nullptr);
        form2.setProgressMaximum(bar->width());
        QApplication::processEvents();
        ASSERT_TRUE(bar->isVisible());

        constexpr int64_t kTimePerPixel = 7'964'601;  // 90 s over 113 pixels, in 100 ns
        for (int64_t tick = 0; tick <= 180; ++tick) {
            const auto position = static_cast<int32_t>(tick * 5'000'000 / kTimePerPixel);
            form2.setProgressPosition(position);
            QApplication::processEvents();
            ASSERT_EQ(onScreen(*bar), drawn(*bar)) << "at bar position " << position;
        }
    }
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace efir
