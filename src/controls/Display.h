#pragma once
// Full screen, desktop display and the monitor chooser.

#include "state/Context.h"

namespace efir {

// "Мон 1".."Мон n", one per monitor, item 0 chosen. Built once.
void MonitorListSetUp(Context& ctx);
// Double-click on the video.
void Window1DblClick(Context& ctx);
// A click on the body of the "TV" or "Play" page: back from desktop display.
void TabSheet1Click(Context& ctx);

}  // namespace efir
