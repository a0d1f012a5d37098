#pragma once
// Whether Qt's X11 platform can connect to a display. Qt aborts in QApplication's constructor
// when it cannot, with advice to reinstall; asking first lets efir say what is wrong instead.

#include <optional>
#include <string>

namespace efir {

// Why no connection to the X display can be made (e.g. "DISPLAY is not set"), or nothing when
// it can. `display` is the display name as in DISPLAY; empty when none is set.
std::optional<std::string> xDisplayProblem(const std::string& display);

}  // namespace efir
