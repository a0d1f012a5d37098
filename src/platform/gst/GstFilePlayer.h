#pragma once
// The normal-mode graph on GStreamer: one playbin per rendered file, its video handed to our own
// sink (the video window) and its sound to the default output.
//
// Threads: every member is called on the GUI thread. GStreamer streams on its own threads; they
// only hand frames to the sink and record bus messages inside FilePipeline. An error that ends
// a file's streaming after it has opened crosses to the GUI thread through postToGuiThread, which
// must queue the callable and return at once; there it is shown once through the error report.

#include <functional>
#include <memory>
#include <string>

#include "platform/ErrorReport.h"
#include "platform/FilePlayer.h"
#include "platform/GuiThread.h"

namespace efir {

class FilePipeline;

class GstFilePlayer : public FilePlayer {
  public:
    GstFilePlayer(PostToGuiThread postToGuiThread, ErrorReport& errors);
    ~GstFilePlayer() override;
    GstFilePlayer(const GstFilePlayer&) = delete;
    GstFilePlayer& operator=(const GstFilePlayer&) = delete;

    void open(VideoSink& renderer) override;
    void close() override;
    void renderFile(const std::string& path) override;
    void run() override;
    void pause() override;
    void stop() override;
    void disconnectAll() override;
    MediaSeeking* seeking() override;

  private:
    void reportFailure();

    PostToGuiThread postToGuiThread_;
    ErrorReport& errors_;
    VideoSink* renderer_ = nullptr;  // set while open
    std::unique_ptr<FilePipeline> file_;
    // Lives as long as file_: a failure posted for a file that has gone since finds it expired.
    std::shared_ptr<const bool> fileAlive_;
};

}  // namespace efir
