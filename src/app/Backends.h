#pragma once
// The card backends efir can drive, chosen once at start-up. The simulated card is always
// built in.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureDriver.h"

namespace efir {

struct BackendOptions {
    std::string simTrace;  // --sim-trace FILE
    std::string device;    // --card /dev/videoN; empty: the first V4L2 device with a tuner
    std::string i2cBus;    // --i2c /dev/i2c-N; empty: the I2C adapter of the capture device
    // Shows a problem with the card through the standard error report. Called from any
    // thread: it queues the report for the GUI thread and returns.
    std::function<void(const std::string&)> reportProblem;
};

// A created card and how TVStart finds it.
struct Card {
    std::unique_ptr<CaptureDriver> driver;
    // The device search texts of TVStart.
    std::string captureDeviceName = "Conexant Capture";
    std::string tunerDeviceName = "Tuner";
    // Met while choosing the card (a device that cannot be opened); shown at start.
    std::vector<std::string> problems;
};

struct Backend {
    std::string name;
    std::string description;
    std::function<Card(const BackendOptions&)> create;
};

const std::vector<Backend>& backends();
const Backend* findBackend(const std::string& name);

// The card for --card: a backend's name, a V4L2 device path (/dev/videoN), or empty for the
// first V4L2 device with a tuner, or the simulated card when there is none. nullopt for a
// name that is none of these.
std::optional<Card> chooseCard(const std::string& card, BackendOptions options);

}  // namespace efir
