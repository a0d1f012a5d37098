#include "platform/gst/GstFilePlayer.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/gst/FilePipeline.h"

namespace efir {

GstFilePlayer::GstFilePlayer() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
}

GstFilePlayer::~GstFilePlayer() {
    close();
}

void GstFilePlayer::open(VideoSink& renderer) {
    close();
    renderer_ = &renderer;
}

void GstFilePlayer::close() {
    disconnectAll();
    renderer_ = nullptr;
}

void GstFilePlayer::renderFile(const std::string& path) {
    if (!renderer_) return;
    // The file rendered before goes first; after a failure the graph stays empty.
    disconnectAll();
    file_ = std::make_unique<FilePipeline>(path, *renderer_);
}

void GstFilePlayer::run() {
    if (file_) file_->play();
}

void GstFilePlayer::pause() {
    if (file_) file_->pause();
}

// Stopping keeps the position: the Stop button rewinds through the seeking interface itself.
void GstFilePlayer::stop() {
    if (file_) file_->pause();
}

void GstFilePlayer::disconnectAll() {
    if (!file_) return;
    file_.reset();
    renderer_->clear();
}

MediaSeeking* GstFilePlayer::seeking() {
    return file_.get();
}

}  // namespace efir
