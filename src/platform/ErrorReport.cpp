/*
 * Punctuates error text for display: "Disk full" gains a full stop, "Done!" stays.
 */
#include "platform/ErrorReport.h"

namespace efir {

std::string ErrorReport::textFor(const std::string& message) {
    // The unsigned compare makes a last byte of 0x80 or above count as sorting after the stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace efir
