#pragma once
// Media files for playback tests, made with GStreamer the first time a test asks, in a temporary
// folder of this process that goes when the process ends.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Graph.h"

namespace efir::test {

struct MediaFiles {
    std::filesystem::path folder;
    // 10 s WebM: VP8 320x240 at 25 frames a second (a moving ball), Vorbis 44.1 kHz tone.
    std::filesystem::path clip;
    // The clip's bytes with its codec ids changed to ones no decoder knows.
    std::filesystem::path unknownCodecs;
    // A WAV of 10 samples at 44.1 kHz: about 0.23 ms.
    std::filesystem::path tiny;

    static const MediaFiles& get();
};

// Writes bytes to a file, replacing it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// Polls the current position until it satisfies the condition or the time is up (a failure
// then shows in the returned position); no blind sleeping while a file plays.
int64_t waitForPosition(MediaSeeking& seeking, const std::function<bool(int64_t)>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));
int64_t currentPosition(MediaSeeking& seeking);  // 100 ns

constexpr int kClipWidth = 320;
constexpr int kClipHeight = 240;
constexpr int64_t kClipDuration = 100'000'000;  // 100 ns

}  // namespace efir::test
