#pragma once
// The capture filter of the card's driver: pins with their media types, the analogue video
// decoder, property pages and the kernel-streaming handle that reaches the I2C bus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MediaType.h"

namespace efir {

using DeviceHandle = uintptr_t;  // 0 is no handle

enum class PinDirection { Input, Output };

class Pin {
  public:
    virtual ~Pin() = default;
    // Name and direction describe the pin only: the logic takes pins by position.
    virtual std::string name() const = 0;
    virtual PinDirection direction() const = 0;
    // Must list at least one type on the video output (pin 1): the first is the template
    // of the capture format.
    virtual std::vector<MediaType> enumMediaTypes() const = 0;
};

// The capture filter's pins in enumeration order (the working object PinList).
struct PinList {
    std::vector<std::shared_ptr<Pin>> pins;
};

// Copies of the media types one pin enumerates (the working object MediaTypeList).
struct MediaTypeList {
    std::vector<MediaType> types;
};

constexpr int32_t kAnalogVideoSECAM_K = 0x10000;

class AnalogVideoDecoder {
  public:
    virtual ~AnalogVideoDecoder() = default;
    // Must set the video standard; a standard the card lacks is refused and changes nothing.
    virtual void putTVFormat(int32_t format) = 0;
};

// One page of a filter's property sheet: a title and label/value rows.
struct PropertyPage {
    std::string title;
    std::vector<std::pair<std::string, std::string>> rows;
};

class CaptureFilter {
  public:
    virtual ~CaptureFilter() = default;
    // Must give at least two pins, the video output at index 1; fewer fail the capture graph.
    virtual std::vector<std::shared_ptr<Pin>> enumPins() = 0;
    // nullptr when not offered; a card with a tuner must offer it, or the tuner set-up fails
    // with "Interface not supported".
    virtual AnalogVideoDecoder* analogVideoDecoder() = 0;
    // nullopt when the filter offers no property pages at all: the menu item does nothing.
    virtual std::optional<std::vector<PropertyPage>> propertyPages() = 0;
    // nullopt when the filter has no kernel-streaming object; otherwise its handle (maybe 0).
    // The radio needs a non-zero handle that deviceIo() accepts until the filter is removed;
    // without one its writes fail.
    virtual std::optional<DeviceHandle> ksObjectHandle() = 0;
};

// The capture filter's kernel-streaming handle, through which the tuner chip is reached, or 0
// when there is none. TVStart takes it for TV and the radio uses it.
inline DeviceHandle GetTunerDeviceHandle(CaptureFilter* filter) {
    if (filter == nullptr) return 0;
    return filter->ksObjectHandle().value_or(0);
}

}  // namespace efir
