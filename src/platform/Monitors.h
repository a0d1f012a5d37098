#pragma once

namespace efir {

// The system's monitor list.
class Monitors {
  public:
    virtual ~Monitors() = default;
    virtual int count() const = 0;
};

}  // namespace efir
