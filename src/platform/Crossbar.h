#pragma once
// The crossbar in front of the capture filter. Output and input pins are numbered separately.

#include <cstdint>
#include <string>

namespace efir {

enum PhysicalConnector : int32_t {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_VideoDecoder = 0x800,
    PhysConn_Audio_Tuner = 0x1000,
    PhysConn_Audio_Line = 0x1001,
    PhysConn_Audio_AudioDecoder = 0x1009,
};

// A connector type as the property pages show it ("Tuner", "S-Video", ...); 0 is "None".
std::string connectorName(int32_t type);

// All members must work: the tuner's sound reaches the card's audio output only by a route
// from the tuner-audio input to the audio-decoder output. A card without audio pins lists
// none, and no route is made.
class Crossbar {
  public:
    virtual ~Crossbar() = default;
    virtual void getPinCounts(int32_t& outputs, int32_t& inputs) = 0;
    // The physical type of one pin; 0 when the pin does not exist.
    virtual int32_t pinPhysicalType(bool isInput, int32_t index) = 0;
    // A route the card cannot make is refused and changes nothing; the result is not examined.
    virtual void route(int32_t output, int32_t input) = 0;
};

}  // namespace efir
