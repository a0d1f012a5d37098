/*
 * Puts the program's logic over a V4L2 card with fake forms and services. build() must come first,
 * since it makes the card, the graph and the context that start() and close() hand to the form
 * handlers. Problems the card reports wait in the queue until one of those two runs it.
 */
#include "support/V4l2Harness.h"

#include <unistd.h>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"

namespace efir::test {

V4l2Harness::V4l2Harness()
    : folder(std::filesystem::temp_directory_path() / ("efir-v4l2-" + std::to_string(::getpid()))) {
}

V4l2Harness::~V4l2Harness() {
    // The graph goes while the card and window it was built on still exist, and before the folder
    // is removed.
    graph.reset();
    std::filesystem::remove_all(folder);
}

void V4l2Harness::build(std::shared_ptr<v4l2::Kernel> kernel, const std::string& device,
                        v4l2::Sleep sleep) {
    // The kernel is shared here and moved away only when the card is made, so the choice must come
    // first.
    choice = v4l2::chooseV4l2Device(kernel, device, "");
    v4l2::V4l2Options options;
    options.device = choice.device;
    options.reportProblem = [this](const std::string& problem) {
        queue.post([this, problem] { errors.show(problem); });
    };
    options.sleep = std::move(sleep);
    options.later = queue.poster();
    card = std::make_unique<v4l2::V4l2Card>(std::move(kernel), std::move(options));
    graph = std::make_unique<GraphComponent>(*card, nullptr, window);
    ctx = std::make_unique<Context>(
        Context{state, *graph, *card, window, mixer, dialog, errors, sleeper, monitors, pump,
                ChannelFileLocation{folder / "config" / "CH.dat", folder / "exe" / "CH.dat"}});
    ctx->captureDeviceName = choice.captureDeviceName;
    ctx->tunerDeviceName = choice.tunerDeviceName;
    ctx->Form1 = &form1;
    ctx->Form2 = &form2;
    form2.onPageChange = [this] { runHandler(errors, [&] { PageControl1Change(*ctx); }); };
}

void V4l2Harness::start() {
    runHandler(errors, [&] { Form1Create(*ctx); });
    runHandler(errors, [&] { Form2Create(*ctx); });
    queue.runPending();
}

void V4l2Harness::close() {
    runHandler(errors, [&] { Form2Close(*ctx); });
    queue.runPending();
}

}  // namespace efir::test
