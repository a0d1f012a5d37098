/*
 * Hands on the close requests that X11 windows get while a modal box is open. A native event
 * filter picks the WM_DELETE_WINDOW messages out of the event stream and passes the window's id to
 * the callback.
 */
#include "ui/BlockedCloses.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>

namespace efir {

namespace {

uint32_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t value = reply ? reply->atom : 0;
    // The reply is allocated by xcb with malloc and belongs to the caller.
    std::free(reply);
    return value;
}

}  // namespace

BlockedCloses::BlockedCloses(std::function<void(WId)> close) : close_(std::move(close)) {
    // Other platforms may answer for X11 without a connection of their own.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || !x11 || !x11->connection()) return;
    protocols_ = atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedCloses::~BlockedCloses() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloses::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // With no modal box open, Qt handles the close itself, and calling back here too would report
    // it twice.
    if (eventType != "xcb_generic_event_t" || !QApplication::activeModalWidget()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xA1 masked gives 0x21, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocols_ || client->data.data32[0] != deleteWindow_) return false;
    close_(WId(client->window));
    return false;  // Qt drops it as before
}

}  // namespace efir
