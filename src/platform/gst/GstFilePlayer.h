#pragma once
// The normal-mode graph on GStreamer: one playbin per rendered file, its video handed to our own
// sink (the video window) and its sound to the default output.
//
// Threads: every member is called on the GUI thread. GStreamer streams on its own threads; they
// only hand frames to the sink and record bus messages inside FilePipeline.

#include <memory>
#include <string>

#include "platform/FilePlayer.h"

namespace efir {

class FilePipeline;

class GstFilePlayer : public FilePlayer {
  public:
    GstFilePlayer();
    ~GstFilePlayer() override;

    void open(VideoSink& renderer) override;
    void close() override;
    void renderFile(const std::string& path) override;
    void run() override;
    void pause() override;
    void stop() override;
    void disconnectAll() override;
    MediaSeeking* seeking() override;

  private:
    VideoSink* renderer_ = nullptr;  // set while open
    std::unique_ptr<FilePipeline> file_;
};

}  // namespace efir
