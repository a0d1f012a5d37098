/*
 * Runs one graph in two modes, passing capture work to the driver and file work to the player.
 * Activation binds the filter from the stored moniker or opens the player; run, pause and stop
 * then share setState, which sets up the display before the first state change. Deactivation
 * undoes this and resets the state, but keeps the mode and the moniker for the next activation.
 */
#include "platform/GraphComponent.h"

#include "platform/Errors.h"

namespace efir {

GraphComponent::GraphComponent(CaptureDriver& driver, FilePlayer* player, VideoWindow& window)
    : driver_(driver), player_(player), window_(window), renderer_(window.renderer()) {}

GraphComponent::~GraphComponent() {
    if (active_) setActive(false);
}

void GraphComponent::setMode(GraphMode mode) {
    if (mode == mode_) return;
    const bool wasActive = active_;
    // Must come before mode_ changes: deactivation reads mode_ to decide whether the player has to
    // be closed.
    if (wasActive) setActive(false);
    mode_ = mode;
    driver_.graphModeChanged(mode == GraphMode::Capture);
    if (wasActive) setActive(true);
}

void GraphComponent::setActive(bool active) {
    if (active == active_) return;
    if (active) {
        // The moniker is bound anew on every activation: a new filter instance each time.
        if (moniker_) filter_ = driver_.bindCaptureFilter(*moniker_);
        if (mode_ == GraphMode::Normal && player_) player_->open(renderer_);
        active_ = true;
        displayReady_ = false;
        return;
    }
    window_.rendererLeft();
    if (mode_ == GraphMode::Normal && player_) player_->close();
    if (filter_) {
        // The driver gets a reference to the filter, so it is told before the graph drops its own
        // pointer.
        driver_.filterRemoved(*filter_);
        filter_.reset();
    }
    renderer_.clear();
    active_ = false;
    state_ = GraphState::Stopped;
    file_.clear();
}

void GraphComponent::setState(GraphState state) {
    if (!active_) return;
    // Done once per activation, unless renderFile has already set the display up.
    if (!displayReady_) {
        window_.displaySetUp();
        displayReady_ = true;
    }
    if (mode_ == GraphMode::Normal) {
        if (!player_) return;
        if (state == GraphState::Running) player_->run();
        if (state == GraphState::Paused) player_->pause();
        if (state == GraphState::Stopped) player_->stop();
        // Reached only if the player did not throw, so a failed call leaves the previous state on
        // record.
        state_ = state;
        return;
    }
    // The filter pointer is null when no moniker was set before activation.
    driver_.graphStateChanged(filter_.get(), state);
    state_ = state;
}

void GraphComponent::run() {
    setState(GraphState::Running);
}
void GraphComponent::pause() {
    setState(GraphState::Paused);
}
void GraphComponent::stop() {
    setState(GraphState::Stopped);
}

void GraphComponent::disconnectAll() {
    if (!active_) return;
    if (mode_ == GraphMode::Normal && player_) player_->disconnectAll();
    file_.clear();
    // filter_ itself stays bound here; deactivation is what releases it.
    if (filter_) driver_.filterRemoved(*filter_);
}

void GraphComponent::renderFile(const std::string& path) {
    if (!active_ || mode_ != GraphMode::Normal || !player_) return;
    player_->renderFile(path);
    // Recorded after rendering, so a file that fails to render never becomes the current one.
    file_ = path;
    window_.displaySetUp();
    displayReady_ = true;
}

MediaSeeking* GraphComponent::seeking() {
    if (!active_ || mode_ != GraphMode::Normal || !player_) return nullptr;
    return player_->seeking();
}

int32_t GraphComponent::duration() {
    MediaSeeking* s = seeking();
    if (!s) return 0;
    // 10,000 units of 100 ns make one millisecond; the division truncates, so 19,999 units give 1
    // and anything under 10,000 gives 0.
    return static_cast<int32_t>(s->getDuration() / 10000);
}

CaptureGraphBuilder& GraphComponent::captureGraphBuilder() {
    if (!active_ || mode_ != GraphMode::Capture) throw EInterfaceNotSupported();
    return *this;
}

CaptureFilter& GraphComponent::baseFilter() {
    if (!filter_) throw EInterfaceNotSupported();
    return *filter_;
}

void GraphComponent::renderPreviewStream(CaptureFilter& filter) {
    driver_.renderPreviewStream(filter, renderer_);
}

std::shared_ptr<Crossbar> GraphComponent::findCrossbar(CaptureFilter& filter) {
    return driver_.findCrossbar(filter);
}

std::shared_ptr<StreamConfig> GraphComponent::findPreviewStreamConfig(CaptureFilter& filter) {
    return driver_.findPreviewStreamConfig(filter);
}

}  // namespace efir
