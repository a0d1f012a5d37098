#include "platform/gst/GstFilePlayer.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/gst/FilePipeline.h"

namespace efir {

GstFilePlayer::GstFilePlayer(PostToGuiThread postToGuiThread, ErrorReport& errors)
    : postToGuiThread_(std::move(postToGuiThread)), errors_(errors) {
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
    auto alive = std::make_shared<const bool>(true);
    // Called on a streaming thread; the report itself runs on the GUI thread.
    auto onFailure = [this, alive = std::weak_ptr(alive)] {
        postToGuiThread_([this, alive] {
            if (alive.lock()) reportFailure();
        });
    };
    file_ = std::make_unique<FilePipeline>(path, *renderer_, std::move(onFailure));
    fileAlive_ = std::move(alive);
}

void GstFilePlayer::reportFailure() {
    if (auto failure = file_->takeFailure()) errors_.show(failure->what());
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
    fileAlive_.reset();
    file_.reset();
    renderer_->clear();
}

MediaSeeking* GstFilePlayer::seeking() {
    return file_.get();
}

}  // namespace efir
