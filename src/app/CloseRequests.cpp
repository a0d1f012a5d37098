#include "app/CloseRequests.h"

#include "app/Lifecycle.h"
#include "state/HandlerDepth.h"
#include "state/Views.h"

namespace efir {

CloseRequests::CloseRequests(Context& ctx, CloseHost& host) : ctx_(ctx), host_(host) {
    HandlerDepth::setOnOutermostReturn([this] {
        if (pending_) runPendingSoon();
    });
}

CloseRequests::~CloseRequests() {
    HandlerDepth::setOnOutermostReturn({});
}

bool CloseRequests::mayRunNow() const {
    return started_ && HandlerDepth::current() == 0;
}

void CloseRequests::request(CloseFrom from) {
    if (ending_ || ctx_.closed) return;
    if (running_) {
        // A signal during a close: should the save fail, nobody may be there to answer the
        // question whether to close without saving, so the answer is yes.
        if (from == CloseFrom::Signal && !signalledDuringClose_) {
            signalledDuringClose_ = true;
            host_.leaveNestedLoops();
        }
        return;
    }
    // The video window is hidden on the Radio page: a close it gets there is the panel's.
    if (from == CloseFrom::VideoWindow && ctx_.Form2 &&
        ctx_.Form2->activePageIndex() == TuneModeRadio)
        from = CloseFrom::Panel;
    if (!mayRunNow()) {
        // The first request says how; a signal outranks a window's close, since it must end.
        if (!pending_ || from == CloseFrom::Signal) pending_ = from;
        // Nobody may be there to close the open box or dialog that holds the close up (at the
        // start too: a CH.dat that cannot be read is reported in a box).
        if (from == CloseFrom::Signal) host_.leaveNestedLoops();
        return;
    }
    run(from);
}

void CloseRequests::started() {
    started_ = true;
    if (pending_) runPendingSoon();
}

void CloseRequests::runPendingSoon() {
    if (!started_ || scheduled_) return;
    scheduled_ = true;
    host_.runSoon([this] {
        scheduled_ = false;
        if (!pending_ || !mayRunNow()) return;
        const CloseFrom from = *pending_;
        pending_.reset();
        run(from);
    });
}

void CloseRequests::run(CloseFrom from) {
    running_ = true;
    signalledDuringClose_ = false;
    ErrorReport& report = from == CloseFrom::Signal ? host_.console() : ctx_.errors;
    bool closed = false;
    bool saveFailed = false;
    auto close = [&](bool panel) {
        runHandler(report, [&] {
            try {
                closed = panel ? Form2Close(ctx_) : Form1Close(ctx_);
            } catch (const ChannelFileNotSaved&) {
                saveFailed = true;
                throw;
            }
        });
    };
    close(from != CloseFrom::VideoWindow);
    // A signal must end the program: when the switch to TV failed, the video window's close
    // still saves what there is.
    if (from == CloseFrom::Signal && !closed && !saveFailed) close(false);

    if (closed) {
        running_ = false;
        end(Ending::Saved);
        return;
    }
    if (from == CloseFrom::Signal) {
        running_ = false;
        end(Ending::WithoutSaving);
        return;
    }
    // Without this a CH.dat that can never be written would keep the program from ever ending.
    bool giveUp = false;
    if (saveFailed) {
        const HandlerDepth::Scope asking;
        giveUp = host_.askCloseWithoutSaving() || signalledDuringClose_;
    }
    running_ = false;
    if (giveUp) end(Ending::WithoutSaving);
}

void CloseRequests::end(Ending ending) {
    ending_ = ending;
    pending_.reset();
    host_.end(ending);
}

}  // namespace efir
