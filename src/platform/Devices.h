#pragma once
// Device lists of the two categories the TV side searches, with friendly names and monikers.

#include <memory>
#include <string>
#include <vector>

namespace efir {

class TvTuner;

enum class DeviceCategory { VideoInput, TvTuner };

// Names one device of a backend; binding it gives the device's object.
struct Moniker {
    std::string id;
    bool operator==(const Moniker&) const = default;
};

struct DeviceEntry {
    std::string friendlyName;
    Moniker moniker;
};

// The device list of one category, in enumeration order (the working object DeviceEnum).
struct DeviceList {
    std::vector<DeviceEntry> devices;
};

class DeviceEnumerator {
  public:
    virtual ~DeviceEnumerator() = default;
    // Must list the devices of the category; the TV side picks them by friendly name.
    virtual DeviceList list(DeviceCategory category) = 0;
    // Binds a tuner device's moniker; nullptr when it is no tuner or cannot be opened. TV then
    // runs untuned: every tuner step is skipped.
    virtual std::shared_ptr<TvTuner> bindTuner(const Moniker& moniker) = 0;
};

}  // namespace efir
