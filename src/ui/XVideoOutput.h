#pragma once
// Puts the video window's pixels to the X server through shared memory, on an X connection of
// its own. Qt's backing store waits for a round trip before every repaint of the same area,
// which wakes Qt's X event thread and the GUI thread once more per frame; here the server says
// it is done with a picture by an event that is read without waiting. Two buffers: the next
// picture is drawn into one while the server reads the other, and the GUI thread never waits
// for the server; when both are still in flight the caller skips that picture.

#include <cstdint>
#include <memory>

#include "ui/VideoOutput.h"

struct xcb_connection_t;

namespace efir {

class XVideoOutput : public VideoOutput {
  public:
    // For one X window. Null when the X server cannot be reached, has no shared-memory
    // pictures, or the window's pixels are not 24-bit RGB in our layout.
    static std::unique_ptr<XVideoOutput> open(uint32_t window);
    ~XVideoOutput() override;
    XVideoOutput(const XVideoOutput&) = delete;
    XVideoOutput& operator=(const XVideoOutput&) = delete;

    // VideoOutput: drawn into a free buffer and sent; skipped while both buffers are with the
    // server, and the widget repainted a moment later, so the newest picture still shows.
    bool show(QWidget& widget, const std::function<void(QPainter&)>& paint) override;
    bool paintsOnScreen() const override { return true; }

    // Whether a buffer is free for the next picture, after reading what the server has said
    // without waiting. Also true once the connection failed, so that pixels() says so.
    bool ready();
    // Room for a width x height picture (pixels 0xXXRRGGBB) in a free buffer, rows 32-byte
    // aligned; null when none is free, or the connection or the shared memory failed.
    uint32_t* pixels(int width, int height, int& stridePixels);
    // Sends what was written into pixels() to the window's top left corner. False when the
    // connection failed.
    bool put();

  private:
    // One shared-memory picture.
    struct Buffer {
        uint32_t segment = 0;  // the server's name for the shared memory; 0: none
        uint8_t* memory = nullptr;
        size_t capacity = 0;
        bool pending = false;   // sent, its completion not read yet
        uint16_t sequence = 0;  // of the request that sent it, to match an error to it
    };

    explicit XVideoOutput(xcb_connection_t* connection);
    // Takes in one event from the server (a completion, or an error that answers a picture
    // instead), waiting for one when asked; false when there was none.
    bool takeEvent(bool wait);
    bool allocate(Buffer& buffer, size_t bytes);
    void release(Buffer& buffer);
    // Checks the window's pixel layout and makes a graphics context for it when it fits.
    bool useWindow(uint32_t window);

    xcb_connection_t* connection_;
    Buffer buffers_[2];
    Buffer* drawing_ = nullptr;    // the buffer pixels() handed out, until put()
    Buffer* sent_ = &buffers_[1];  // the buffer put last
    int width_ = 0, height_ = 0;
    int stride_ = 0;  // pixels a row of the buffers
    uint32_t window_ = 0;
    uint32_t gc_ = 0;  // for window_; 0 when its pixels do not fit ours
    uint8_t completionEvent_ = 0;
};

}  // namespace efir
