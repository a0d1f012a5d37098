#pragma once

namespace efir {

// The system's monitor list.
class Monitors {
  public:
    virtual ~Monitors() = default;
    // Must count the monitors the video window can show on: the monitor chooser gets one item
    // per monitor, and full screen refuses an index beyond them.
    virtual int count() const = 0;
};

}  // namespace efir
