#pragma once
// Recording on GStreamer. The frames and the sound go through appsrc into the encoders, a muxer
// and fdsink on the recording's file, on the system clock in its monotonic mode, the clock of
// the frames' and blocks' capture times:
//   compact  H.264 (x264enc) and Opus in Matroska; the sound alone Opus in Ogg
//   archive  FFV1 4:2:2 (avenc_ffv1) and FLAC in Matroska; the sound alone FLAC
// A picture without sound gets a silent track that follows the picture.
//
// Threads: the capture threads copy what they are given and queue it without waiting; a frame
// or block the queues have no room for is dropped. GStreamer's threads encode and write, and
// report a failure through the recording's callback.

#include "platform/Recorder.h"

namespace efir {

class GstRecorder : public Recorder {
  public:
    GstRecorder();
    // Throws EInOutError, naming what is missing or what failed, when the pipeline cannot be
    // made or started; the file is closed then.
    std::unique_ptr<Recording> start(const RecordingRequest& request,
                                     std::function<void(const std::string&)> failed) override;
};

}  // namespace efir
