/*
 * Turns the card's state at the moment of the call into pages of label and value text. The pages
 * are a snapshot: a later change of channel or route shows after another call. The decoder and
 * crossbar may be null, which drops their pages, but the tuner is dereferenced unchecked and must
 * be there.
 */
#include "platform/sim/SimPropertyPages.h"

#include <string>

#include "platform/ChannelPlan.h"
#include "platform/sim/SimCrossbar.h"
#include "platform/sim/SimTvTuner.h"
#include "platform/sim/SimVideoDecoder.h"

namespace efir::sim {

namespace {

std::string modeName(int32_t mode) {
    if (mode == kTunerModeTV) return "TV";
    if (mode == kTunerModeFmRadio) return "FM radio";
    return std::to_string(mode);
}

// Hz as "471.25 MHz".
std::string megahertz(int64_t hz) {
    // Cuts off what lies below 10 kHz, then splits the rest: 48,050,000 Hz gives 4805, so 48 and
    // 5, and the padding zero makes it "48.05 MHz" rather than "48.5 MHz".
    const int64_t hundredths = hz / 10'000;
    const std::string fraction = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction +
           " MHz";
}

}  // namespace

std::vector<PropertyPage> simPropertyPages(const std::string& deviceName, const SimCardParts& parts,
                                           FrameSize size) {
    std::vector<PropertyPage> pages;
    pages.push_back({"Device", {{"Name", deviceName}}});
    if (parts.decoder)
        pages.push_back(
            {"Video Decoder", {{"Video standard", videoStandardName(parts.decoder->tvFormat())}}});
    // An unrouted output yields type 0 here, as the audio output does at power-on, so
    // connectorName() is asked about 0 too.
    if (parts.crossbar)
        pages.push_back(
            {"Video Input",
             {{"Video input",
               connectorName(parts.crossbar->sourceTypeFor(PhysConn_Video_VideoDecoder))},
              {"Audio input",
               connectorName(parts.crossbar->sourceTypeFor(PhysConn_Audio_AudioDecoder))}}});
    pages.push_back(
        {"Video Format",
         {{"Frame size", std::to_string(size.width) + "x" + std::to_string(size.height)},
          {"Colour space", "YUY2"},
          {"Frame rate", "25 frames/s"}}});
    const SimTvTuner& tuner = *parts.tuner;
    const int32_t channel = tuner.channel();
    // Empty where the plan has no carrier for the channel. That is separate from the signal: a
    // channel can have a carrier and still no station on it.
    const auto carrier = channel_plan::visionCarrierHz(channel);
    pages.push_back({"Tuner",
                     {{"Mode", modeName(tuner.mode())},
                      {"Country code", std::to_string(tuner.countryCode())},
                      {"Input type", tuner.inputType() == kTunerInputAntenna ? "Antenna" : "Cable"},
                      {"Channel", std::to_string(channel)},
                      {"Vision carrier", carrier ? megahertz(*carrier) : "None"},
                      {"Signal", tuner.stationOn(channel) ? "Present" : "None"}}});
    return pages;
}

}  // namespace efir::sim
