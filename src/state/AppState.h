#pragma once
// The program-wide state: one instance for the life of the process.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/CaptureFilter.h"
#include "platform/Crossbar.h"
#include "platform/Devices.h"
#include "platform/MediaType.h"
#include "platform/Mixer.h"
#include "platform/StreamConfig.h"
#include "platform/TvTuner.h"
#include "storage/ChannelFileRecord.h"

namespace efir {

constexpr int kChannelPositions = 100;

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
    ~AppState();

    // Channels and stored settings.
    std::array<int32_t, kChannelPositions> ChannelTable{};  // position p is entry p - 1
    int32_t ChannelCount = 0;                               // 0..100
    int32_t CurrentChannel = 0;                             // a position
    int32_t LastTvChannel = 0;                              // a tuner channel number
    ChannelFileRecord Stored;

    // Radio state of IO_WDM.
    int32_t CurrentFrequency = 0;  // 10 kHz units
    DeviceHandle TunerDevice = 0;
    uint16_t LastBandPair = 0;  // written only by TuneRadio

    // Capture graph handles, replaced by every TVStart. Setting one to absent releases it.
    std::shared_ptr<efir::TvTuner> TvTuner;
    std::shared_ptr<efir::Crossbar> Crossbar;
    std::shared_ptr<StreamConfig> PreviewStreamConfig;
    MediaType* CaptureFormat = nullptr;  // an entry of MediaTypeList
    std::unique_ptr<DeviceList> DeviceEnum;
    std::unique_ptr<efir::PinList> PinList;
    std::unique_ptr<efir::MediaTypeList> MediaTypeList;
    int32_t CrossbarPinType = 0;

    // Control panel state.
    const std::string PanelCaption = "TV & Radio control";
    VolumeReading Volume;
    int64_t TimePerPixel = 1;  // 100 ns per pixel of the progress bar

    // Releases Crossbar, then TvTuner, then PreviewStreamConfig.
    void releaseGraphHandles();
    // Frees MediaTypeList (and with it CaptureFormat), then PinList, then DeviceEnum.
    void freeWorkingObjects();
};

// The entry of ChannelTable at a position; positions outside 1..100 read as channel 0,
// like an empty position, so the table is never indexed outside its bounds.
int32_t channelAt(const AppState& state, int32_t position);

// A channel as the user knows it: "R6" in the metre band (1 to 12), the number for the rest.
std::string channelName(int32_t channel);

// The length of the run of positive entries from position 1.
int32_t countLeadingChannels(const std::array<int32_t, kChannelPositions>& table);

// The loader's rule: ChannelCount takes that length; when the first entry is not positive it
// keeps its value.
void recountChannels(AppState& state);

// After a load: ChannelTable takes Stored's channels and ChannelCount is counted again.
void takeOverStoredChannels(AppState& state);

}  // namespace efir
