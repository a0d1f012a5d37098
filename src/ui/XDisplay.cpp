#include "ui/XDisplay.h"

#include <dlfcn.h>

namespace efir {

namespace {

// libxcb's entry points are loaded at run time: the library is there wherever Qt's X11 platform
// is, and the build needs no X headers.
struct XcbConnection;
using XcbConnect = XcbConnection* (*)(const char* display, int* screen);
using XcbHasError = int (*)(XcbConnection*);
using XcbDisconnect = void (*)(XcbConnection*);
constexpr int kXcbParseError = 5;     // XCB_CONN_CLOSED_PARSE_ERR
constexpr int kXcbInvalidScreen = 6;  // XCB_CONN_CLOSED_INVALID_SCREEN

}  // namespace

std::optional<std::string> xDisplayProblem(const std::string& display) {
    if (display.empty()) return "DISPLAY is not set";
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    // Without the library Qt's X11 platform cannot load either, and Qt says so itself.
    if (xcb == nullptr) return std::nullopt;
    const auto connect = reinterpret_cast<XcbConnect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<XcbHasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<XcbDisconnect>(dlsym(xcb, "xcb_disconnect"));
    int error = 0;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        XcbConnection* connection = connect(display.c_str(), nullptr);
        error = hasError(connection);
        disconnect(connection);
    }
    dlclose(xcb);
    if (error == 0) return std::nullopt;
    if (error == kXcbParseError) return "'" + display + "' is not an X display name";
    if (error == kXcbInvalidScreen) return "the X server at " + display + " has no such screen";
    return "the X server at " + display + " refused the connection";
}

}  // namespace efir
