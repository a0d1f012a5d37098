#pragma once

namespace efir {

// Blocks the GUI thread, letting no events in. The radio entry waits for the tuner chip to
// settle between two tunings; a double without a card may return at once.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace efir
