#pragma once
// "Автонастройка", the popup menu's scan: TV channels, then the radio again where it plays.

#include "state/Context.h"

namespace efir {

// Scans the tuner's whole range into the channel table. The scan moves the tuner chip to TV
// channels, so on the Radio page the radio is tuned again afterwards.
void N1Click(Context& ctx);

}  // namespace efir
