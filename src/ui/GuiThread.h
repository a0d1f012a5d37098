#pragma once
// The crossing to the GUI thread: every backend thread and the video window's frame hand-off go
// through here.

#include <functional>

namespace efir {

// Queues the task on the Qt event loop of the GUI thread; any thread may call it once the
// application object exists (a task posted before would be lost).
void postToGuiThread(std::function<void()> task);

}  // namespace efir
