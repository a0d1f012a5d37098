#include "platform/v4l2/V4l2Sound.h"

#include <charconv>
#include <optional>
#include <utility>

namespace efir::v4l2 {

namespace {

// The whole number at the start of text, and what follows it.
std::optional<std::pair<int, std::string_view>> leadingNumber(std::string_view text) {
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return std::pair{n, text.substr(static_cast<std::size_t>(end - text.data()))};
}

// The capture PCM with the lowest device number among a sound card's entries
// ("pcmC1D0c"): "hw:1,0"; empty when it has none.
std::string lowestCapture(const std::vector<std::string>& entries) {
    std::optional<std::pair<int, int>> best;  // card, device
    for (const std::string& name : entries) {
        if (!name.starts_with("pcmC")) continue;
        const auto card = leadingNumber(std::string_view(name).substr(4));
        if (!card || !card->second.starts_with('D')) continue;
        const auto device = leadingNumber(card->second.substr(1));
        if (!device || device->second != "c") continue;
        if (!best || device->first < best->second) best = {card->first, device->first};
    }
    if (!best) return {};
    return "hw:" + std::to_string(best->first) + "," + std::to_string(best->second);
}

}  // namespace

std::string alsaCaptureDevice(Kernel& kernel, const std::string& busInfo) {
    // "PCI:0000:03:00.0": the slot is all but the function after the dot.
    if (!busInfo.starts_with("PCI:")) return {};
    const std::string address = busInfo.substr(4);
    const auto dot = address.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string slot = "/sys/bus/pci/devices/" + address.substr(0, dot + 1);
    for (int function = 0; function < 8; ++function) {
        const std::string sound = slot + std::to_string(function) + "/sound";
        for (const std::string& card : kernel.listDirectory(sound)) {
            if (!card.starts_with("card")) continue;
            if (std::string device = lowestCapture(kernel.listDirectory(sound + "/" + card));
                !device.empty())
                return device;
        }
    }
    return {};
}

}  // namespace efir::v4l2
