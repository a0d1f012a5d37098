#pragma once
// Start-up and shutdown: the creation and close handlers of the two windows, in order.

#include "platform/Errors.h"
#include "state/Context.h"

namespace efir {

// The video window's creation: channel file, stored frequency, capture graph, tuner handle.
void Form1Create(Context& ctx);
// The control panel's creation: volume, monitors, channel buttons, frame size, tuner,
// picture settings, and last the mode switch.
void Form2Create(Context& ctx);
// The video window's close: picture settings and channels saved, graph torn down.
// Returns true when the application may terminate. A failed save throws ChannelFileNotSaved.
bool Form1Close(Context& ctx);
// The control panel's close: back to the "TV" page first, then the video window's close.
bool Form2Close(Context& ctx);

// The save of CH.dat in a close failed; the message is the file error's.
class ChannelFileNotSaved : public EInOutError {
  public:
    explicit ChannelFileNotSaved(const EInOutError& error) : EInOutError(error) {}
};

// What the control panel's close would write to CH.dat at this moment, worked out without
// changing the state or touching a window: on the TV page the colour control's values; on the
// Radio and Play pages the picture kept when the page was entered and the current frequency,
// as the switch back to TV would leave them.
ChannelFileRecord recordAtClose(Context& ctx);
// Writes that record: for a session that ends without a close (the window system went away,
// a logout). Throws EInOutError.
void saveAtSessionEnd(Context& ctx);

}  // namespace efir
