#pragma once
// Every way the program is asked to end comes here: a window's close, a signal, later ones too.
// The close then runs once, never inside another handler's message loop, and the program can
// always be ended even when CH.dat cannot be saved.

#include <functional>
#include <optional>

#include "platform/ErrorReport.h"
#include "state/Context.h"

namespace efir {

enum class CloseFrom {
    Panel,        // the control panel's close button (or the window system's close)
    VideoWindow,  // the video window's
    Signal,       // SIGTERM, SIGHUP, SIGINT: nobody may be there to answer a box
};

// How the program ends.
enum class Ending {
    Saved,          // CH.dat written: status 0, efir.conf written as usual
    WithoutSaving,  // the user or a signal gave up on a failed save: status 1, nothing written
};

// What the desktop gives the close.
class CloseHost {
  public:
    virtual ~CloseHost() = default;
    // Runs the task from the event loop, after the handler running now has returned.
    virtual void runSoon(std::function<void()> task) = 0;
    // After a failed save: "Да" (true) ends the program without saving.
    virtual bool askCloseWithoutSaving() = 0;
    // Dismisses the boxes and dialogs open now, so their message loops end.
    virtual void leaveNestedLoops() = 0;
    // Ends the event loop.
    virtual void end(Ending ending) = 0;
    // Where a signal's close reports its errors: the standard error output.
    virtual ErrorReport& console() = 0;
};

class CloseRequests {
  public:
    CloseRequests(Context& ctx, CloseHost& host);
    ~CloseRequests();
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    // A close is asked for. One that comes while a close runs does nothing; one that comes
    // during start-up or inside another handler (a nested message loop) is carried out when the
    // outermost handler has returned.
    void request(CloseFrom from);
    // The event loop runs: a close asked for during start-up is carried out now.
    void started();
    // How the program has been told to end; none while it runs.
    std::optional<Ending> ending() const { return ending_; }

  private:
    void runPendingSoon();
    void run(CloseFrom from);
    void end(Ending ending);
    bool mayRunNow() const;

    Context& ctx_;
    CloseHost& host_;
    bool started_ = false;
    bool running_ = false;
    bool signalledDuringClose_ = false;
    bool scheduled_ = false;
    std::optional<Ending> ending_;
    std::optional<CloseFrom> pending_;
};

}  // namespace efir
