#pragma once
// Recording what the card delivers into a file: the picture as captured (not as shown: the
// picture controls and the deinterlace mode are the viewer's) and the card's sound, both
// stamped with the time they were captured, so that they stay in sync however long it runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SoundCapture.h"
#include "platform/VideoSink.h"

namespace efir {

// "Компактный": H.264 and Opus in Matroska, a radio recording Opus in Ogg.
// "Архив": FFV1 (4:2:2, interlaced kept) and FLAC in Matroska, a radio recording FLAC.
enum class RecordFormat { Compact, Archive };

struct RecordingRequest {
    int fd = -1;  // the file, made for this recording; the recording owns it from now on
    RecordFormat format = RecordFormat::Compact;
    bool picture = true;  // TV: picture and sound; false: the sound alone (radio)
    // The picture's frames, as the card delivers them; picture only.
    PixelFormat pixelFormat = PixelFormat::YUY2;
    int width = 0;            // pixels
    int height = 0;           // pixels
    bool interlaced = false;  // two fields woven, the top field first
    // The card's frame rate, frames per second as a fraction (25/1, 30000/1001).
    int frameRateNumerator = 25;
    int frameRateDenominator = 1;
    // The sound: frames per second and channels as its blocks carry them; 0 with the picture:
    // there is none, and the file gets a silent track.
    int soundRate = 0;
    int soundChannels = 0;
    // Time zero of the file: ns on CLOCK_MONOTONIC. Frames and sound captured before it are
    // left out.
    int64_t startTime = 0;
};

struct RecordingStatus {
    uint64_t bytesWritten = 0;
    uint64_t framesWritten = 0;  // repeated ones included
    // Frames the card lost (repeated in the file to keep its rate) and frames the encoder could
    // not take in time.
    uint64_t framesDropped = 0;
    // When the last frame and the last sound arrived: ns on CLOCK_MONOTONIC; 0: none yet.
    int64_t lastFrameTime = 0;
    int64_t lastSoundTime = 0;
};

// One file being written.
// Threads: pushFrame and pushSound from the capture threads, the rest from one thread.
class Recording {
  public:
    virtual ~Recording() = default;
    // Must copy what it keeps and return at once: the frame's bytes go back to the card. A
    // frame the queues have no room for is dropped and counted; one of another size or pixel
    // format than the request's is ignored.
    virtual void pushFrame(const VideoFrame& frame) = 0;
    virtual void pushSound(const SoundBlock& block) = 0;
    virtual RecordingStatus status() const = 0;
    // Must end the file so that it plays: waits up to limit for what is queued to be written;
    // after that the file is closed as it stands. Once it returns, nothing more is written.
    virtual void finish(std::chrono::milliseconds limit) = 0;
};

class Recorder {
  public:
    virtual ~Recorder() = default;
    // A recording into request.fd. failed is called at most once, on any thread, with what went
    // wrong (a full disk, a write error, a file-size limit), after which nothing more is
    // written; what was written stays playable. Throws EInOutError when it cannot start.
    virtual std::unique_ptr<Recording> start(const RecordingRequest& request,
                                             std::function<void(const std::string&)> failed) = 0;
};

}  // namespace efir
