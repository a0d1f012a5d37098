#pragma once
// The card's sound on GStreamer, captured once and split after its source: one branch plays it
// through audioconvert and audioresample to the sound server's default sink, with 20-40 ms of
// buffering so the sound keeps up with the picture; the other hands it to a recording as
// 48 kHz stereo S16 blocks stamped on CLOCK_MONOTONIC, the clock of the picture.
//
// The pipeline runs on the monotonic system clock, so a buffer's running time plus the
// pipeline's base time is a CLOCK_MONOTONIC instant. alsasrc then stamps each buffer with the
// driver's own time of its first sample; pulsesrc, which has no such time, stamps it with the
// clock's time as the buffer arrives, less its length (slave-method=re-timestamp).
//
// Threads: start, stop, listen and stopListening on the GUI thread; the listener runs on the
// capture branch's streaming thread. A failure, met on GStreamer's threads too, goes to the
// problem report, which must queue it and return.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/CardSound.h"
#include "platform/SoundCapture.h"

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

namespace efir {

// The sound server's source an --audio value names: "pulse:NAME" NAME, "line-in" the default
// source (empty); nullopt for anything else, an ALSA capture device.
std::optional<std::string> serverSource(const std::string& audio);
// The source element of an ALSA capture device ("hw:1,0").
std::string alsaSource(const std::string& device);
// The source element of an --audio value: the sound server's source it names, else the ALSA
// capture device.
std::string soundSource(const std::string& audio);
// The whole pipeline from a source element to the default sink and to the capture.
std::string cardSoundPipeline(const std::string& source);

class GstCardSound : public CardSound, public SoundCapture {
  public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // pipeline: as cardSoundPipeline makes it.
    GstCardSound(std::string pipeline, std::function<void(const std::string&)> reportProblem);
    ~GstCardSound() override;
    GstCardSound(const GstCardSound&) = delete;
    GstCardSound& operator=(const GstCardSound&) = delete;

    void start() override;
    void stop() override;

    // The listener stays across stop() and start(); while the sound does not play it gets
    // nothing. Neither may be called from the listener.
    void listen(std::function<void(const SoundBlock&)> listener) override;
    void stopListening() override;
    int rate() const override { return kRate; }
    int channels() const override { return kChannels; }

  private:
    void report(const std::string& what);
    // Hands a sample that reached the capture's sink to the listener, if there is one.
    void deliver(GstElement* sink, GstSample* sample);

    std::string description_;
    std::function<void(const std::string&)> reportProblem_;
    GstElement* pipeline_ = nullptr;  // while it plays
    std::atomic<bool> reported_{false};
    // Held while the listener runs, so that once stopListening() has it no call runs.
    std::mutex listenerMutex_;
    std::function<void(const SoundBlock&)> listener_;
};

}  // namespace efir
