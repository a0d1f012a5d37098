/*
 * Releases the capture objects when the state goes, graph handles first, and reads the channel
 * table for its callers. ChannelTable counts as used up to its first entry that is not above zero.
 */
#include "state/AppState.h"

namespace efir {

AppState::~AppState() {
    releaseGraphHandles();
    freeWorkingObjects();
}

void AppState::releaseGraphHandles() {
    Crossbar.reset();
    TvTuner.reset();
    PreviewStreamConfig.reset();
}

void AppState::freeWorkingObjects() {
    CaptureFormat = nullptr;
    MediaTypeList.reset();
    PinList.reset();
    DeviceEnum.reset();
}

// Positions count from 1, the array from 0.
int32_t channelAt(const AppState& state, int32_t position) {
    if (position < 1 || position > kChannelPositions) return 0;
    return state.ChannelTable[position - 1];
}

// Channels 1 to 12 take an R: 12 gives "R12", 21 gives "21".
std::string channelName(int32_t channel) {
    std::string name = std::to_string(channel);
    if (channel >= 1 && channel <= 12) name.insert(0, 1, 'R');
    return name;
}

// A table beginning 1, 3, 0, 5 counts 2: what follows a gap is left out.
int32_t countLeadingChannels(const std::array<int32_t, kChannelPositions>& table) {
    int32_t count = 0;
    while (count < kChannelPositions && table[count] > 0) ++count;
    return count;
}

// A table with no leading channel leaves ChannelCount as it was.
void recountChannels(AppState& state) {
    const int32_t count = countLeadingChannels(state.ChannelTable);
    if (count > 0) state.ChannelCount = count;
}

void takeOverStoredChannels(AppState& state) {
    state.ChannelTable = state.Stored.Channels;
    recountChannels(state);
}

}  // namespace efir
