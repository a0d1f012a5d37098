#pragma once
// The ways a desktop session ends a program without its close button: SIGTERM, SIGHUP and
// SIGINT (a logout, a shutdown, Ctrl+C in a terminal), and the X server going away, which ends
// the program from inside Qt.

#include <functional>

namespace efir {

// Installs the handlers of SIGTERM, SIGHUP and SIGINT; call early, before other threads start.
// A signal is only noted until listenForTerminationSignals runs `close` on the GUI thread, once.
// The first signal also arms alarm(3) as a backstop; a second one ends the program at once with
// status 128 + the signal.
void installTerminationSignals();
// Needs the application object.
void listenForTerminationSignals(std::function<void()> close);

// While one lives, a call of exit() that would end the program behind the event loop's back
// (Qt's X11 platform does so when the X connection breaks) first runs `save`, then ends the
// program at once, so no destructor runs beside threads that are still alive: with status 0
// when `save` says it saved, as a signal's close does, else 1.
class SaveOnExit {
  public:
    explicit SaveOnExit(std::function<bool()> save);
    ~SaveOnExit();
    SaveOnExit(const SaveOnExit&) = delete;
    SaveOnExit& operator=(const SaveOnExit&) = delete;
};

}  // namespace efir
