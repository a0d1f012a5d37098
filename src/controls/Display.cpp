/*
 * Switches the video window between windowed, full-screen and desktop display; desktop display
 * hides Form1 and disables CheckBox1 until TabSheet1Click reverses both.
 */
#include "controls/Display.h"

#include "platform/Errors.h"
#include "state/Views.h"

namespace efir {

void MonitorListSetUp(Context& ctx) {
    for (int n = 1; n <= ctx.monitors.count(); ++n) ctx.Form2->addMonitorItem(n);
    ctx.Form2->setComboBox1ItemIndex(0);
}

void Window1DblClick(Context& ctx) {
    VideoWindow& w = ctx.Window1;
    PanelView& panel = *ctx.Form2;
    if (w.fullScreenActive()) {
        w.setAutoHideCursor(0);
        w.showInWindow();
        return;
    }
    w.setAutoHideCursor(1);
    if (panel.checkBox1Checked()) {
        w.showOnDesktop(w.nearestMonitor());
        ctx.Form1->hide();
        // Disabled while still checked, so the box cannot be cleared here and TabSheet1Click's
        // test of it still passes.
        panel.setCheckBox1Enabled(false);
        return;
    }
    const int monitor = panel.comboBox1ItemIndex();
    // The index counts from 0, though the items are numbered from 1: with two monitors, 0 and 1
    // pass, 2 throws.
    if (monitor < 0 || monitor >= ctx.monitors.count()) throw EListError(monitor);
    w.showFullScreen(monitor);
}

void TabSheet1Click(Context& ctx) {
    VideoWindow& w = ctx.Window1;
    PanelView& panel = *ctx.Form2;
    if (!w.desktopActive() || !panel.checkBox1Checked()) return;
    w.setAutoHideCursor(0);
    w.showInWindow();
    ctx.Form1->show();
    panel.setCheckBox1Enabled(true);
}

}  // namespace efir
