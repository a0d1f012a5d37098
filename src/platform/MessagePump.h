#pragma once

namespace efir {

// Lets the window messages that are pending run, once. May do nothing: the logic never waits
// for what the messages do; they only keep the windows alive during long steps.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    virtual void processMessages() = 0;
};

}  // namespace efir
