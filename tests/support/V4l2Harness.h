#pragma once
// The whole logic over a V4L2 card, its forms and services faked as the simulated card's harness
// fakes them, the card chosen as efir chooses it at start. The card's problems reach `errors`
// through `queue`, as they reach the error report through the GUI thread.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/GraphComponent.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "state/Context.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"
#include "support/NoMixer.h"

namespace efir::test {

class V4l2Harness {
  public:
    V4l2Harness();
    ~V4l2Harness();
    V4l2Harness(const V4l2Harness&) = delete;
    V4l2Harness& operator=(const V4l2Harness&) = delete;

    // Chooses the node on the kernel, as --card does, and builds the card, the graph and the
    // context over it. `sleep` is AutoTune's wait (none: the card's own).
    void build(std::shared_ptr<v4l2::Kernel> kernel, const std::string& device,
               v4l2::Sleep sleep = {});
    // Both windows' creations, then the reports they queued.
    void start();
    // The panel's close, then the reports it queued.
    void close();

    std::filesystem::path folder;
    v4l2::V4l2Choice choice;
    GuiQueue queue;
    std::unique_ptr<v4l2::V4l2Card> card;
    sim::SimTrace trace;
    Log log{trace};
    AppState state;
    FakeVideoWindow window{log, 1};
    std::unique_ptr<GraphComponent> graph;
    NoMixer mixer;
    ScriptedFileDialog dialog;
    RecordingErrors errors{log};
    RecordingSleeper sleeper{log};
    FixedMonitors monitors;
    RecordingPump pump{log};
    FakeVideoForm form1{log};
    FakePanel form2{log};
    std::unique_ptr<Context> ctx;
};

}  // namespace efir::test
