#pragma once
// Start-up and shutdown: the creation and close handlers of the two windows, in order.

#include "app/state/Context.h"

namespace efir {

// The video window's creation: channel file, stored frequency, capture graph, tuner handle.
void Form1Create(Context& ctx);
// The control panel's creation: volume, monitors, channel buttons, frame size, tuner,
// picture settings, and last the mode switch.
void Form2Create(Context& ctx);
// The video window's close: picture settings and channels saved, graph torn down.
// Returns true when the application may terminate.
bool Form1Close(Context& ctx);
// The control panel's close: back to the "TV" page first, then the video window's close.
bool Form2Close(Context& ctx);

}  // namespace efir
