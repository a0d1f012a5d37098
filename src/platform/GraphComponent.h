#pragma once
// The graph component over a card backend (capture mode) and a file player (normal mode).
// It keeps the mode, the activation and Filter1's moniker; each activation binds a new
// capture filter instance.

#include <memory>
#include <optional>
#include <string>

#include "platform/CaptureDriver.h"
#include "platform/FilePlayer.h"
#include "platform/Graph.h"
#include "platform/VideoWindow.h"

namespace efir {

class GraphComponent : public FilterGraph, private FilterComponent, private CaptureGraphBuilder {
  public:
    // player may be nullptr: normal mode then has no graph to render into.
    GraphComponent(CaptureDriver& driver, FilePlayer* player, VideoWindow& window);
    ~GraphComponent() override;

    GraphMode mode() const override { return mode_; }
    void setMode(GraphMode mode) override;
    bool active() const override { return active_; }
    void setActive(bool active) override;
    void run() override;
    void pause() override;
    void stop() override;
    void disconnectAll() override;
    void renderFile(const std::string& path) override;
    int32_t duration() override;
    MediaSeeking* seeking() override;
    CaptureGraphBuilder& captureGraphBuilder() override;
    FilterComponent& filter1() override { return *this; }

    // What the last run, pause or stop asked of the active graph; Stopped once it is inactive.
    GraphState state() const { return state_; }
    // The file rendered now; empty when none.
    const std::string& file() const { return file_; }
    // The capture filter instance in the graph, or nullptr.
    CaptureFilter* captureFilter() const { return filter_.get(); }

  private:
    void setBaseFilter(const Moniker& moniker) override { moniker_ = moniker; }
    bool holdsMoniker() const override { return moniker_.has_value(); }
    CaptureFilter& baseFilter() override;
    std::string name() const override { return "Filter1"; }

    void renderPreviewStream(CaptureFilter& filter) override;
    std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) override;
    std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) override;

    void setState(GraphState state);

    CaptureDriver& driver_;
    FilePlayer* player_;
    VideoWindow& window_;
    VideoSink& renderer_;
    bool displayReady_ = false;  // the display path is set up since the renderer joined
    GraphMode mode_ = GraphMode::Capture;
    bool active_ = false;
    GraphState state_ = GraphState::Stopped;
    std::string file_;
    std::optional<Moniker> moniker_;
    std::shared_ptr<CaptureFilter> filter_;
};

}  // namespace efir
