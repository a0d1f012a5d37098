#pragma once
// A hint the user needs once per card (a card without a sound device of its own): in a box on
// the first start with that card only, so a start nobody watches never waits on it.

#include <string>

#include "storage/Settings.h"

namespace efir {

// Whether this is the first start with the card (Backends' cardKey) that the settings know of;
// the card is then remembered in them, for efir.conf. False for an empty key.
bool firstStartWithCard(Settings& settings, const std::string& cardKey);

}  // namespace efir
