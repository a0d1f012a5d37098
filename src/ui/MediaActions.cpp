/*
 * Turns requests from callers and from multimedia keys, caught by an application-wide event
 * filter, into tasks that run only while no handler is active. Each request is queued as a
 * closure; the queue is drained at once when the handler depth is zero, otherwise a timer tries
 * again. The queries bypass the queue and read the panel, the video window, the graph and the
 * mixer directly, so they can still show the state before a waiting request.
 */
#include "ui/MediaActions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "controls/Display.h"
#include "platform/GraphComponent.h"
#include "state/HandlerDepth.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/StationsMenu.h"

namespace efir {

namespace {

// A remote's channel keys where X11 gets them remapped: the keysyms XF86ChannelUp and
// XF86ChannelDown, which Qt's X11 platform leaves without a key of its own.
constexpr quint32 kXF86ChannelUp = 0x10081192;
constexpr quint32 kXF86ChannelDown = 0x10081193;

}  // namespace

// The panel is the QObject parent and deletes this object with itself; the context, graph and
// video window are held by reference and must outlive its use.
MediaActions::MediaActions(Context& ctx, GraphComponent& graph, TForm1& video, TForm2& panel)
    : QObject(&panel), ctx_(ctx), graph_(graph), video_(video), panel_(panel) {
    retry_.setInterval(50);
    connect(&retry_, &QTimer::timeout, this, [this] { runQueued(); });
    // Every efir window's keys, the full-screen window's and the boxes' too.
    qApp->installEventFilter(this);
}

// The task may run before this returns or later from the timer, so it must not capture the
// caller's locals by reference. Going through the queue keeps it behind requests already waiting.
void MediaActions::runWhenFree(std::function<void()> task) {
    queue_.push_back(std::move(task));
    runQueued();
}

void MediaActions::runQueued() {
    if (HandlerDepth::current() > 0) {
        // Starting a running timer restarts its interval: a second request 30 ms after the first
        // moves the next try to 80 ms after the first.
        retry_.start();
        return;
    }
    retry_.stop();
    while (!queue_.empty()) {
        // Taken off the queue before it runs, so a nested call cannot run the same task again and
        // the task may queue others.
        auto task = std::move(queue_.front());
        queue_.pop_front();
        runHandler(ctx_.errors, task);
    }
    // Sent once per drained queue, not once per task.
    emit ran();
}

void MediaActions::command(MediaCommand command, CommandFrom from) {
    runWhenFree([this, command, from] {
        // The stations and the graph state are read when the task runs, as both may change while
        // it waits.
        const std::vector<StoredStation>& stations = panel_.stationsMenu()->stations();
        if (RunMediaCommand(ctx_, command, from, stations, graph_.state()).channelChanged)
            video_.announceChannel();
    });
}

void MediaActions::setVolume(double volume) {
    runWhenFree([this, volume] { setMasterVolume(ctx_.Mix1, volume); });
}

void MediaActions::setFullScreen(bool on) {
    // The double-click's action, which goes back from the desktop display too.
    runWhenFree([this, on] {
        // The double-click toggles, so the wish is compared with the state inside the task.
        // Compared at the call, two waiting requests for "on" could toggle twice.
        if (on != fullScreen()) Window1DblClick(ctx_);
    });
}

void MediaActions::seek(int64_t offset) {
    runWhenFree([this, offset] {
        // The signal carries the position read back from the graph, not the requested offset, and
        // 0 when the graph reports none.
        if (seekPlayBy(ctx_, offset) == SeekOutcome::Moved)
            emit seeked(playPosition(graph_).value_or(0));
    });
}

void MediaActions::setPosition(int64_t position) {
    runWhenFree([this, position] {
        // A negative position is dropped without a signal; 0 is accepted.
        if (position >= 0 && setPlayPosition(ctx_, position))
            emit seeked(playPosition(graph_).value_or(0));
    });
}

int MediaActions::page() const {
    return panel_.activePageIndex();
}

bool MediaActions::fullScreen() const {
    return video_.fullScreenActive() || video_.desktopActive();
}

bool MediaActions::stationsStored() const {
    return !panel_.stationsMenu()->stations().empty();
}

PlaybackStatus MediaActions::status() const {
    // Stays false, that is sounding, if readMute does not set it.
    bool muted = false;
    ctx_.Mix1.readMute(muted);
    return playbackStatus(page(), muted, !graph_.file().empty(), graph_.state());
}

std::string MediaActions::title() const {
    return mediaTitle(page(), video_.channelText().toStdString(), ctx_.state.CurrentFrequency,
                      panel_.stationNameLabel()->text().toStdString(), graph_.file());
}

bool MediaActions::eventFilter(QObject* watched, QEvent* event) {
    // Taken at the widget with the focus, before it or its window can pass the key on.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        handleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// Returns true for a key it takes, even if its task still waits. Auto-repeat is not told apart, so
// holding a volume key queues one step per repeat.
bool MediaActions::handleKey(const QKeyEvent& key) {
    const auto run = [this](MediaCommand c) { command(c, CommandFrom::Key); };
    switch (key.key()) {
        case Qt::Key_MediaPlay:
            run(MediaCommand::Play);
            return true;
        case Qt::Key_MediaPause:
            run(MediaCommand::Pause);
            return true;
        case Qt::Key_MediaTogglePlayPause:
            run(MediaCommand::PlayPause);
            return true;
        case Qt::Key_MediaStop:
            run(MediaCommand::Stop);
            return true;
        case Qt::Key_MediaNext:
        case Qt::Key_ChannelUp:
            run(MediaCommand::Next);
            return true;
        case Qt::Key_MediaPrevious:
        case Qt::Key_ChannelDown:
            run(MediaCommand::Previous);
            return true;
        case Qt::Key_VolumeUp:
            runWhenFree([this] { stepMasterVolume(ctx_.Mix1, 1); });
            return true;
        case Qt::Key_VolumeDown:
            runWhenFree([this] { stepMasterVolume(ctx_.Mix1, -1); });
            return true;
        case Qt::Key_VolumeMute:
            // As "Без звука" does, its check mark following.
            runWhenFree([this] { panel_.muteItem()->trigger(); });
            return true;
        default:
            break;
    }
    // Reached only when the switch found no Qt key, so the native keysym decides.
    if (key.nativeVirtualKey() == kXF86ChannelUp) {
        run(MediaCommand::Next);
        return true;
    }
    if (key.nativeVirtualKey() == kXF86ChannelDown) {
        run(MediaCommand::Previous);
        return true;
    }
    return false;
}

}  // namespace efir
