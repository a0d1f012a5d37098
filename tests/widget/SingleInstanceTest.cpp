/*
 * Checks which windows a second start brings forward and in what order, using plain widgets that
 * differ in title, flags and visibility. The widgets stay alive to the end of the test, since the
 * result is compared with them by address.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/SingleInstance.h"

namespace efir {
namespace {

std::unique_ptr<QWidget> window(const char* title, Qt::WindowFlags flags, bool shown) {
    auto widget = std::make_unique<QWidget>(nullptr, Qt::Window | flags);
    widget->setWindowTitle(title);
    if (shown) widget->show();
    return widget;
}

TEST(SingleInstance, ASecondStartRaisesTheShownVideoWindowsThenThePanelButNotTheDesktop) {
    // The panel first, so that it comes first among the top-level widgets.
    const auto panel = window("TV & Radio control", {}, true);
    const auto video = window("TV", {}, true);
    const auto hiddenVideo = window("TV", {}, false);
    const auto fullScreen = window("TV", Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, true);
    // Differs from fullScreen only in staying at the bottom instead of on top, so that hint alone
    // has to keep it out.
    const auto desktop = window("TV", Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint, true);
    const auto keys = window("Клавиши", {}, true);
    const std::vector<QWidget*> ours{panel.get(),      video.get(),   hiddenVideo.get(),
                                     fullScreen.get(), desktop.get(), keys.get()};

    std::vector<QWidget*> raised = windowsToRaise();
    // Drops top-level widgets not made here; erase_if keeps the order of the rest.
    std::erase_if(raised, [&](QWidget* w) { return std::ranges::find(ours, w) == ours.end(); });
    ASSERT_EQ(raised.size(), 3u);
    // The two video windows may come in either order, but the panel must follow both.
    EXPECT_TRUE((raised[0] == video.get() && raised[1] == fullScreen.get()) ||
                (raised[0] == fullScreen.get() && raised[1] == video.get()));
    EXPECT_EQ(raised[2], panel.get());
}

}  // namespace
}  // namespace efir
