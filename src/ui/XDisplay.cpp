#include "ui/XDisplay.h"

#include <xcb/xcb.h>

namespace efir {

std::optional<std::string> xDisplayProblem(const std::string& display) {
    if (display.empty()) return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0) return std::nullopt;
    if (error == XCB_CONN_CLOSED_PARSE_ERR) return "'" + display + "' is not an X display name";
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "the X server at " + display + " has no such screen";
    return "the X server at " + display + " refused the connection";
}

}  // namespace efir
