#pragma once
// How deep the running event handlers are nested on the GUI thread. A handler that lets pending
// messages run (the message pump, a message box, the Open dialog, the scan's progress box) can
// have another handler run inside it; a close must not run there, only once the outermost one has
// returned.

#include <functional>
#include <utility>

namespace efir {

class HandlerDepth {
  public:
    // The handlers running now; 0 between events.
    static int current() { return depth_; }
    // Called each time the outermost handler returns; one listener at a time, none when empty.
    static void setOnOutermostReturn(std::function<void()> listener) {
        onOutermostReturn_ = std::move(listener);
    }

    // One handler, from its call to its return (its error report included).
    class Scope {
      public:
        Scope() { ++depth_; }
        ~Scope() {
            if (--depth_ == 0 && onOutermostReturn_) onOutermostReturn_();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

  private:
    static inline int depth_ = 0;
    static inline std::function<void()> onOutermostReturn_;
};

}  // namespace efir
