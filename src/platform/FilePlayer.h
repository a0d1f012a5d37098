#pragma once
// The normal-mode graph: a media file rendered into the video window, sound on the default
// output. Failures raise EDirectShowException.

#include <cstdint>
#include <string>

#include "platform/Graph.h"
#include "platform/VideoSink.h"

namespace efir {

class FilePlayer {
  public:
    virtual ~FilePlayer() = default;
    virtual void open(VideoSink& renderer) = 0;  // a fresh, empty graph
    virtual void close() = 0;                    // releases the graph and the file
    virtual void renderFile(const std::string& path) = 0;
    virtual void run() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void disconnectAll() = 0;
    virtual MediaSeeking* seeking() = 0;  // nullptr when no file is rendered
};

}  // namespace efir
