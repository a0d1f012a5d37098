/*
 * Reads and writes the level and mute of the default sink, turning the server's volumes into
 * 0..65535 levels and back. Each reading or writing call asks connection_ for the default sink
 * first and returns false when there is none; nothing about the sink is kept in this class between
 * calls. Writes address the sink by the index from that same answer.
 */
#include "platform/pulse/PulseMixer.h"

#include <algorithm>

#include "platform/pulse/PulseConnection.h"

namespace efir {

namespace {

constexpr int32_t kMaxLevel = 65535;

// Rounded both ways, so a level written reads back as the same level and the slider holds.
int32_t levelFromVolume(pa_volume_t volume) {
    const uint64_t v = std::min<pa_volume_t>(volume, PA_VOLUME_NORM);
    return static_cast<int32_t>((v * kMaxLevel + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

// Level 32768 becomes (32768 * 65536 + 32767) / 65535 = 32769, and levelFromVolume turns 32769
// back into 32768. Levels outside 0..65535 are clamped first.
pa_volume_t volumeFromLevel(int32_t level) {
    const uint64_t l = static_cast<uint64_t>(std::clamp(level, 0, kMaxLevel));
    return static_cast<pa_volume_t>((l * PA_VOLUME_NORM + kMaxLevel / 2) / kMaxLevel);
}

// Destination 0, connection -1: the output itself, the only line this mixer has.
bool isOutput(int destination, int connection) {
    return destination == 0 && connection == -1;
}

}  // namespace

PulseMixer::PulseMixer(PostToGuiThread postToGuiThread)
    : connection_(std::make_unique<PulseConnection>(std::move(postToGuiThread))) {}

PulseMixer::~PulseMixer() = default;

// A false return leaves reading untouched.
bool PulseMixer::readVolume(int destination, int connection, VolumeReading& reading) {
    if (!isOutput(destination, connection)) return false;
    const std::optional<SinkVolume> sink = connection_->defaultSink();
    if (!sink) return false;
    reading.left = levelFromVolume(sink->volume.values[0]);
    reading.right = sink->volume.channels > 1 ? levelFromVolume(sink->volume.values[1]) : -1;
    reading.mute = sink->muted ? 1 : 0;
    reading.volumeDisabled = false;
    reading.muteDisabled = false;
    return true;
}

bool PulseMixer::setVolume(int destination, int connection, int32_t left, int32_t right,
                           int32_t mute) {
    if (!isOutput(destination, connection)) return false;
    const std::optional<SinkVolume> sink = connection_->defaultSink();
    if (!sink) return false;
    // Starting from the sink's own volume keeps its channel count, which the writes below go by.
    pa_cvolume volume = sink->volume;
    const pa_volume_t l = volumeFromLevel(left);
    // A right of -1, as readVolume reports for a one-channel sink, takes the left level, so such a
    // reading can be passed straight back.
    const pa_volume_t r = volumeFromLevel(right == -1 ? left : right);
    volume.values[0] = l;
    if (volume.channels > 1) volume.values[1] = r;
    // Centre, rear and the rest have no level of their own here; they go with the front pair.
    for (unsigned c = 2; c < volume.channels; ++c)
        volume.values[c] = static_cast<pa_volume_t>((uint64_t{l} + r) / 2);
    // nullopt stands for leaving the mute as it is; 0 and positive values become a definite state.
    const std::optional<bool> muted = mute < 0 ? std::nullopt : std::optional<bool>(mute != 0);
    return connection_->writeSink(sink->index, volume, muted);
}

bool PulseMixer::readMute(bool& muted) {
    const std::optional<SinkVolume> sink = connection_->defaultSink();
    if (!sink) return false;
    muted = sink->muted;
    return true;
}

bool PulseMixer::setMute(bool muted) {
    const std::optional<SinkVolume> sink = connection_->defaultSink();
    if (!sink) return false;
    return connection_->writeSinkMute(sink->index, muted);
}

void PulseMixer::setOnControlChange(std::function<void()> handler) {
    connection_->setOnChange(std::move(handler));
}

}  // namespace efir
