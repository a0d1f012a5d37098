#pragma once
// The one way a backend's own thread hands work to the GUI thread, where the logic runs.

#include <functional>

namespace efir {

// Queues the task to run on the GUI thread and returns at once; any thread may call it.
using PostToGuiThread = std::function<void(std::function<void()>)>;

}  // namespace efir
