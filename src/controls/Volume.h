#pragma once
// The volume slider TrackBar6 bound to the sound server's master volume.

#include "state/Context.h"

namespace efir {

// First step of the panel's creation: range 0..65535 and the current volume.
void VolumeSetUp(Context& ctx);
// Any change on the server: read the volume back and move the slider without echo.
void Mix1ControlChange(Context& ctx);
// The user moved the slider: both channels take its position, mute unchanged.
void TrackBar6Change(Context& ctx);

}  // namespace efir
