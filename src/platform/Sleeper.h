#pragma once

namespace efir {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace efir
