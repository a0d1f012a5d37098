#pragma once
// Window1, the video window: the renderer the graph draws into, its colour control and the
// three ways of showing the picture.

#include <cstdint>
#include <string>

#include "platform/ColorControl.h"
#include "platform/VideoSink.h"

namespace efir {

// Every member must work except setAutoHideCursor, which may only store the value where the
// pointer cannot be hidden.
class VideoWindow {
  public:
    virtual ~VideoWindow() = default;
    // The one renderer, for the life of the window: the graph takes it once.
    virtual VideoSink& renderer() = 0;
    // The picture sliders act on it; its values reach the picture through displaySetUp().
    virtual ColorControl& colorControl() = 0;
    // Monitor indices refer to the system's monitor list; a missing one raises EListError.
    // Full screen and desktop do nothing when already in effect and leave the other first;
    // showInWindow leaves either.
    virtual void showFullScreen(int monitor) = 0;
    virtual void showOnDesktop(int monitor) = 0;
    virtual void showInWindow() = 0;
    // At most one of the two is true; the double-click and the mode switch decide by them.
    virtual bool fullScreenActive() const = 0;
    virtual bool desktopActive() const = 0;
    virtual void setAutoHideCursor(int32_t milliseconds) = 0;  // 0 never hides
    virtual int32_t autoHideCursor() const = 0;
    virtual int nearestMonitor() const = 0;  // the monitor showing most of the window
    // The recording's line over the picture, in the window and in full screen; empty: none.
    virtual void showRecordingLine(const std::string& line) = 0;

    // The graph sets up the display path: at the first run, pause or stop after the renderer
    // joined the graph, and after every file rendered into it. The colour control's values
    // must take effect from here on.
    virtual void displaySetUp() = 0;
    // The renderer leaves the graph (deactivation): the values in effect before come back.
    virtual void rendererLeft() = 0;
};

}  // namespace efir
