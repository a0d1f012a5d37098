/*
 * Turns a connector code into display text; pinPhysicalType gives 0 for a pin that does not exist,
 * so such a pin reads None.
 */
#include "platform/Crossbar.h"

namespace efir {

std::string connectorName(int32_t type) {
    switch (type) {
        case 0:
            return "None";
        case PhysConn_Video_Tuner:
            return "Tuner";
        case PhysConn_Video_Composite:
            return "Composite";
        case PhysConn_Video_SVideo:
            return "S-Video";
        case PhysConn_Audio_Tuner:
            return "Tuner audio";
        case PhysConn_Audio_Line:
            return "Line in";
        // 0x800 has no case and becomes Connector 2048.
        default:
            return "Connector " + std::to_string(type);
    }
}

}  // namespace efir
