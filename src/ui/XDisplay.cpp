/*
 * Makes a trial connection to an X display, turns libxcb's error code into a sentence for the user
 * and closes the connection before returning.
 */
#include "ui/XDisplay.h"

#include <xcb/xcb.h>

namespace efir {

std::optional<std::string> xDisplayProblem(const std::string& display) {
    if (display.empty()) return "DISPLAY is not set";
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    int error = xcb_connection_has_error(connection);
    // libxcb connects to ":0.7" on a one-screen server; Qt then aborts on the missing screen.
    if (error == 0 && screen >= xcb_setup_roots_length(xcb_get_setup(connection)))
        error = XCB_CONN_CLOSED_INVALID_SCREEN;
    // xcb_connect() gives an object even when it fails, and that too has to go through
    // xcb_disconnect(). The error code is copied out before.
    xcb_disconnect(connection);
    if (error == 0) return std::nullopt;
    if (error == XCB_CONN_CLOSED_PARSE_ERR) return "'" + display + "' is not an X display name";
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "the X server at " + display + " has no such screen";
    return "the X server at " + display + " refused the connection";
}

}  // namespace efir
