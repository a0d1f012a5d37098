#pragma once
// Window1, the video window: the renderer the graph draws into, its colour control and the
// three ways of showing the picture.

#include <cstdint>

#include "platform/ColorControl.h"
#include "platform/VideoSink.h"

namespace efir {

class VideoWindow {
  public:
    virtual ~VideoWindow() = default;
    virtual VideoSink& renderer() = 0;
    virtual ColorControl& colorControl() = 0;
    // Monitor indices refer to the system's monitor list; a missing one raises EListError.
    virtual void showFullScreen(int monitor) = 0;
    virtual void showOnDesktop(int monitor) = 0;
    virtual void showInWindow() = 0;
    virtual bool fullScreenActive() const = 0;
    virtual bool desktopActive() const = 0;
    virtual void setAutoHideCursor(int32_t milliseconds) = 0;  // 0 never hides
    virtual int32_t autoHideCursor() const = 0;
    virtual int nearestMonitor() const = 0;  // the monitor showing most of the window

    // The graph sets up the display path: at the first run, pause or stop after the renderer
    // joined the graph, and after every file rendered into it.
    virtual void displaySetUp() = 0;
    // The renderer leaves the graph (deactivation).
    virtual void rendererLeft() = 0;
};

}  // namespace efir
