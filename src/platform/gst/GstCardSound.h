#pragma once
// The card's sound on GStreamer: its ALSA capture device through audioconvert and
// audioresample to the sound server's default sink, with 20-40 ms of buffering so the sound
// keeps up with the picture.
//
// Threads: start and stop on the GUI thread. A failure, met on GStreamer's threads too, goes
// to the problem report, which must queue it and return.

#include <atomic>
#include <functional>
#include <string>

#include "platform/CardSound.h"

typedef struct _GstElement GstElement;

namespace efir {

// The source element of an ALSA capture device ("hw:1,0").
std::string alsaSource(const std::string& device);
// The whole pipeline from a source element to the default sink.
std::string cardSoundPipeline(const std::string& source);

class GstCardSound : public CardSound {
  public:
    // pipeline: as cardSoundPipeline makes it.
    GstCardSound(std::string pipeline, std::function<void(const std::string&)> reportProblem);
    ~GstCardSound() override;
    GstCardSound(const GstCardSound&) = delete;
    GstCardSound& operator=(const GstCardSound&) = delete;

    void start() override;
    void stop() override;

  private:
    void report(const std::string& what);

    std::string description_;
    std::function<void(const std::string&)> reportProblem_;
    GstElement* pipeline_ = nullptr;  // while it plays
    std::atomic<bool> reported_{false};
};

}  // namespace efir
