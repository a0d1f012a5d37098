/*
 * Draws a widget's picture into memory shared with the X server and asks the server to copy it to
 * the window. open() connects and checks the window, then show() runs the cycle: ready() reads the
 * queued events, pixels() picks a buffer, the caller paints, put() sends it. The state they share
 * is each buffer's pending flag, set by put() and cleared by takeEvent() when the server answers.
 * A buffer may be drawn into, enlarged or released only while it is not pending.
 */
#include "ui/XVideoOutput.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <utility>

namespace efir {

namespace {

template <typename T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

// Our pixels are 32-bit words 0xXXRRGGBB in the processor's (little-endian) order.
bool isOurLayout(const xcb_setup_t* setup, uint8_t depth, xcb_visualid_t visual) {
    // Depth counts only the colour bits. A depth 24 pixel may still be stored in 3 bytes, so the
    // pixmap format must also say 32 bits a pixel.
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) wordPixels = f.data->bits_per_pixel == 32;
    if (!wordPixels) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return d.data->depth == 24 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
    return false;
}

}  // namespace

std::unique_ptr<XVideoOutput> XVideoOutput::open(uint32_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // This reply belongs to libxcb's cache for the connection and must not be freed, unlike the
    // replies held in Reply.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm == nullptr || !shm->present) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // From here the object owns the connection: when useWindow() refuses, the destructor
    // disconnects. The returns above have to do it themselves.
    std::unique_ptr<XVideoOutput> output(new XVideoOutput(connection));
    // The server assigns an extension's event numbers at run time, so the completion's number is
    // its offset added to the base in the reply.
    output->completionEvent_ = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    if (!output->useWindow(window)) return nullptr;
    return output;
}

XVideoOutput::XVideoOutput(xcb_connection_t* connection) : connection_(connection) {}

XVideoOutput::~XVideoOutput() {
    // The server may still read a buffer: its completion comes before the memory goes.
    while ((buffers_[0].pending || buffers_[1].pending) && takeEvent(true)) {
    }
    // Detaching and freeing the context are requests on the connection, so it is closed last. A
    // broken connection ends the loop above with buffers still pending, as xcb_wait_for_event()
    // then returns null.
    for (Buffer& buffer : buffers_) release(buffer);
    if (gc_ != 0) xcb_free_gc(connection_, gc_);
    xcb_disconnect(connection_);
}

bool XVideoOutput::takeEvent(bool wait) {
    xcb_generic_event_t* event =
        wait ? xcb_wait_for_event(connection_) : xcb_poll_for_event(connection_);
    if (event == nullptr) return false;
    // The top bit only marks events sent by another client's SendEvent; without the mask such an
    // event would not match its type.
    const uint8_t type = event->response_type & 0x7F;
    if (type == completionEvent_) {
        const auto* done = reinterpret_cast<xcb_shm_completion_event_t*>(event);
        for (Buffer& buffer : buffers_)
            if (buffer.segment == done->shmseg) buffer.pending = false;
    } else if (type == 0) {
        // An error answers a picture the server could not put (its window gone, say): no
        // completion follows it. Nothing else we send can fail without being checked.
        for (Buffer& buffer : buffers_)
            if (buffer.sequence == event->sequence) buffer.pending = false;
    }
    std::free(event);
    return true;
}

bool XVideoOutput::ready() {
    while (takeEvent(false)) {
    }
    return xcb_connection_has_error(connection_) || !buffers_[0].pending || !buffers_[1].pending;
}

bool XVideoOutput::allocate(Buffer& buffer, size_t bytes) {
    // The old memory goes first, so a failure below leaves the buffer empty with capacity 0, and
    // the next pixels() tries to allocate again.
    release(buffer);
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    const uint32_t segment = xcb_generate_id(connection_);
    bool attached = false;
    if (memory != reinterpret_cast<void*>(-1)) {
        // The check waits for the server's answer, so the server has attached before the segment
        // is marked for removal below. This round trip comes only when a buffer has to grow.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection_, xcb_shm_attach_checked(connection_, segment, id, /*read_only=*/1)));
        attached = error == nullptr && !xcb_connection_has_error(connection_);
    }
    // Gone once both sides have let go of it, even if the program is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
        return false;
    }
    buffer.segment = segment;
    buffer.memory = static_cast<uint8_t*>(memory);
    buffer.capacity = bytes;
    return true;
}

void XVideoOutput::release(Buffer& buffer) {
    // Segment 0 means nothing is attached, so releasing an unused or already released buffer does
    // nothing.
    if (buffer.segment == 0) return;
    xcb_shm_detach(connection_, buffer.segment);
    xcb_flush(connection_);
    // This ends only our own mapping; the server keeps its mapping until it handles the detach.
    shmdt(buffer.memory);
    buffer = Buffer{};
}

uint32_t* XVideoOutput::pixels(int width, int height, int& stridePixels) {
    // Forgets a buffer handed out but never put. After a failure here, put() finds nothing to send
    // and returns false.
    drawing_ = nullptr;
    if (width <= 0 || height <= 0 || !ready() || xcb_connection_has_error(connection_))
        return nullptr;
    // The one not sent last when both are free, so a picture never goes into the memory the
    // server may be reading.
    Buffer& other = sent_ == &buffers_[0] ? buffers_[1] : buffers_[0];
    // ready() has just shown that one of the two is free, so when the other is pending, the one
    // sent last is not. At the first call sent_ is buffers_[1], so drawing starts in buffers_[0].
    Buffer& buffer = other.pending ? *sent_ : other;
    // Rows padded to 32 bytes: the renderer's fastest stores need whole aligned rows.
    const int stride = (width + 7) & ~7;
    // For a width of 637 the stride is 640 pixels, 2560 bytes a row; 480 rows take 1228800 bytes.
    // A buffer never shrinks, so a smaller picture reuses its memory.
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height) * 4;
    if (bytes > buffer.capacity && !allocate(buffer, bytes)) return nullptr;
    drawing_ = &buffer;
    width_ = width;
    height_ = height;
    stride_ = stride;
    stridePixels = stride;
    return reinterpret_cast<uint32_t*>(buffer.memory);
}

bool XVideoOutput::useWindow(uint32_t window) {
    window_ = window;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!geometry || !attributes ||
        !isOurLayout(xcb_get_setup(connection_), geometry->depth, attributes->visual))
        return false;
    const uint32_t gc = xcb_generate_id(connection_);
    // Keeps the server from sending exposure events for copies made with this context; takeEvent()
    // has no use for them.
    const uint32_t noExposures = 0;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection_,
        xcb_create_gc_checked(connection_, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures)));
    // gc_ is set only once the server has accepted the context, so the destructor does not free
    // one that was never made.
    if (!error) gc_ = gc;
    return gc_ != 0;
}

bool XVideoOutput::show(QWidget& widget, const std::function<void(QPainter&)>& paint) {
    if (!ready()) {
        // The widget is the timer's context: if it is destroyed within the 2 ms, the call is
        // dropped and the reference is not used.
        QTimer::singleShot(2, &widget, [&widget] { widget.update(); });
        return true;
    }
    int stride = 0;
    uint32_t* memory = pixels(widget.width(), widget.height(), stride);
    if (memory == nullptr) return false;
    QImage canvas(reinterpret_cast<uchar*>(memory), widget.width(), widget.height(), stride * 4,
                  QImage::Format_RGB32);
    {
        // The painter must end before put(), so that drawing is finished when the server starts to
        // read.
        QPainter painter(&canvas);
        paint(painter);
    }
    return put();
}

bool XVideoOutput::put() {
    Buffer* buffer = std::exchange(drawing_, nullptr);
    if (buffer == nullptr || xcb_connection_has_error(connection_)) return false;
    // The stride is passed as the image's full width and width_ as the part to copy, so the
    // padding at the row ends is not shown.
    const xcb_void_cookie_t sent = xcb_shm_put_image(
        connection_, window_, gc_, static_cast<uint16_t>(stride_), static_cast<uint16_t>(height_),
        0, 0, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 0, 0, 24,
        XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/1, buffer->segment, 0);
    buffer->pending = true;
    sent_ = buffer;
    // Events and errors carry only the low 16 bits of a request's number, so the same bits are
    // kept: request 65541 is stored as 5.
    buffer->sequence = static_cast<uint16_t>(sent.sequence);
    return xcb_flush(connection_) > 0;
}

}  // namespace efir
