#pragma once
// The graph component: capture mode (live picture from the card) and normal mode (a media
// file), activation, run/pause/stop, file rendering, duration and seeking, and the capture
// filter component "Filter1" whose stored moniker is bound when the graph activates.
// GraphComponent is the one implementation of the graph, its builder and Filter1; a backend
// supplies a CaptureDriver and a FilePlayer instead, and the player's MediaSeeking.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/CaptureFilter.h"
#include "platform/Crossbar.h"
#include "platform/Devices.h"
#include "platform/StreamConfig.h"

namespace efir {

enum class GraphMode { Capture, Normal };

enum SeekingFlags : uint32_t {
    AM_SEEKING_NoPositioning = 0,
    AM_SEEKING_AbsolutePositioning = 1,
};

// Every member must work while a file is rendered: Play needs a duration of at least 1 ms,
// and the progress bar and its seek rely on the positions. The stop position is the duration
// unless one was set.
class MediaSeeking {
  public:
    virtual ~MediaSeeking() = default;
    virtual int64_t getDuration() = 0;                               // 100 ns
    virtual int64_t getStopPosition() = 0;                           // 100 ns
    virtual void getPositions(int64_t& current, int64_t& stop) = 0;  // 100 ns
    // AM_SEEKING_NoPositioning leaves that position as it is; the run state does not change.
    virtual void setPositions(int64_t current, uint32_t currentFlags, int64_t stop,
                              uint32_t stopFlags) = 0;  // 100 ns
};

class CaptureGraphBuilder {
  public:
    virtual ~CaptureGraphBuilder() = default;
    // Connects the filter's preview stream into the video window's renderer.
    virtual void renderPreviewStream(CaptureFilter& filter) = 0;
    virtual std::shared_ptr<Crossbar> findCrossbar(CaptureFilter& filter) = 0;
    virtual std::shared_ptr<StreamConfig> findPreviewStreamConfig(CaptureFilter& filter) = 0;
};

// Filter1: holds a device moniker; the graph binds it to the capture filter on activation.
class FilterComponent {
  public:
    virtual ~FilterComponent() = default;
    virtual void setBaseFilter(const Moniker& moniker) = 0;
    virtual bool holdsMoniker() const = 0;
    // The filter in the graph; throws EInterfaceNotSupported when it holds none.
    virtual CaptureFilter& baseFilter() = 0;
    virtual std::string name() const = 0;  // the filter's name in the graph
};

class FilterGraph {
  public:
    virtual ~FilterGraph() = default;
    virtual GraphMode mode() const = 0;
    // On an active graph a change deactivates it, switches and activates it again.
    virtual void setMode(GraphMode mode) = 0;
    virtual bool active() const = 0;
    virtual void setActive(bool active) = 0;  // true again while active does nothing
    // Run, pause and stop do nothing on an inactive graph; failures raise EDirectShowException.
    virtual void run() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void disconnectAll() = 0;
    virtual void renderFile(const std::string& path) = 0;  // does nothing without a graph
    virtual int32_t duration() = 0;                        // whole milliseconds; 0 without seeking
    virtual MediaSeeking* seeking() = 0;                   // nullptr when the graph offers none
    // Throws EInterfaceNotSupported unless active in capture mode.
    virtual CaptureGraphBuilder& captureGraphBuilder() = 0;
    virtual FilterComponent& filter1() = 0;
};

}  // namespace efir
