#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "ui/Form1.h"

namespace efir {
namespace {

// The monitors as the window system lists them; the test's main gives two.
QList<QScreen*> monitors() {
    return QGuiApplication::screens();
}

TEST(Monitors, FullScreenIsTheWindowSystemsFullScreenOnTheChosenMonitor) {
    if (monitors().size() < 2) GTEST_SKIP() << "one monitor: nothing to choose between";
    for (int monitor = 0; monitor < monitors().size(); ++monitor) {
        SCOPED_TRACE(monitor);
        TForm1 form1;
        form1.show();
        form1.showFullScreen(monitor);
        QWidget* full = form1.displayWindow();
        ASSERT_NE(full, nullptr);
        EXPECT_TRUE(full->windowState() & Qt::WindowFullScreen);
        EXPECT_EQ(full->screen(), monitors()[monitor]);
        EXPECT_EQ(full->geometry(), monitors()[monitor]->geometry());
        form1.showInWindow();
    }
}

// On Wayland a window's position is unknown to it and reads 0,0; its monitor is still known.
TEST(Monitors, TheDesktopMonitorIsTheOneTheWindowIsOnNotTheOneItsPositionSuggests) {
    if (monitors().size() < 2) GTEST_SKIP() << "one monitor: nothing to choose between";
    for (int monitor = 0; monitor < monitors().size(); ++monitor) {
        SCOPED_TRACE(monitor);
        TForm1 form1;
        form1.show();
        ASSERT_TRUE(monitors()[0]->geometry().contains(form1.frameGeometry()));
        form1.windowHandle()->setScreen(monitors()[monitor]);
        EXPECT_EQ(form1.nearestMonitor(), monitor);
    }
}

}  // namespace
}  // namespace efir
