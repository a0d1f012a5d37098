#pragma once
// A sound server's monitor source carries what its output plays: taken as the card's sound, it
// would record efir's own sound and play it back again, louder each round. The checks here ask
// the server (PULSE_SERVER and the client configuration apply) once, without a thread.

#include <optional>
#include <string>

namespace efir {

// The name of the server's default source; nullopt when no server answers within a second.
std::optional<std::string> defaultSourceName();

// Why the card's sound must not come from a sound server's source, or empty when it may.
// source: its name, or empty for the default source, whose name is then asked for; when the
// server cannot be asked nothing is refused.
std::string monitorRefusal(const std::string& source);

}  // namespace efir
