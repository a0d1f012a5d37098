#pragma once
// Puts the video window's pixels to the X server through shared memory, on an X connection of
// its own. Qt's backing store waits for a round trip before every repaint of the same area,
// which wakes Qt's X event thread and the GUI thread once more per frame; here the server says
// it is done with a picture by an event that is read, without waiting, before the next one.

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace efir {

class XVideoOutput {
  public:
    // Null when the X server cannot be reached or has no shared-memory pictures.
    static std::unique_ptr<XVideoOutput> open();
    ~XVideoOutput();
    XVideoOutput(const XVideoOutput&) = delete;
    XVideoOutput& operator=(const XVideoOutput&) = delete;

    // Room for a width x height picture (pixels 0xXXRRGGBB), once the server has read the last
    // one; null when the connection or the shared memory failed.
    uint32_t* pixels(int width, int height, int& stridePixels);
    // Sends what was written into pixels() to the window's top left corner. False when the
    // window's pixels are not 24-bit RGB in that layout, or the connection failed.
    bool put(uint32_t window);

  private:
    explicit XVideoOutput(xcb_connection_t* connection);
    // Reads the server's events until the last picture sent has been read; false on failure.
    bool waitForServer();
    bool allocate(size_t bytes);
    void release();
    // Checks the window's pixel layout and makes a graphics context for it when it fits.
    void useWindow(uint32_t window);

    xcb_connection_t* connection_;
    uint32_t segment_ = 0;  // the server's name for the shared memory; 0: none
    uint8_t* memory_ = nullptr;
    size_t capacity_ = 0;
    int width_ = 0, height_ = 0;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;       // for window_; 0 when its pixels do not fit ours
    bool pending_ = false;  // a picture sent, its completion not read yet
    uint8_t completionEvent_ = 0;
};

}  // namespace efir
