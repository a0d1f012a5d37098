#include "app/FirstStartHint.h"

#include <algorithm>
#include <string>
#include <vector>

namespace efir {

bool firstStartWithCard(Settings& settings, const std::string& cardKey) {
    // As efir.conf gives the name back: an item of a ';'-separated list, without blanks around.
    std::string kept = cardKey;
    std::replace(kept.begin(), kept.end(), ';', ' ');
    const auto first = kept.find_first_not_of(" \t\r");
    kept = first == std::string::npos
               ? std::string()
               : kept.substr(first, kept.find_last_not_of(" \t\r") - first + 1);
    if (kept.empty()) return false;
    std::vector<std::string>& shown = settings.hintShownFor;
    if (std::find(shown.begin(), shown.end(), kept) != shown.end()) return false;
    shown.push_back(std::move(kept));
    return true;
}

}  // namespace efir
