#pragma once

namespace efir {

// Lets the window messages that are pending run, once.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    virtual void processMessages() = 0;
};

}  // namespace efir
