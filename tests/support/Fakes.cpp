/*
 * Plays the user's and the platform's part for the program's logic, so that a test can run it
 * headless. The harness ties each slider and the tab control to its real handler, so a moved
 * slider or a clicked tab runs program code, which then acts on the same fakes. They hold what
 * they were told for the test to read, and many also add a "ui ..." line to the card's trace,
 * which gives one order for calls to different fakes. The creation handlers run in start(), not in
 * the constructor.
 */
#include "support/Fakes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "controls/Picture.h"
#include "controls/Volume.h"
#include "platform/Errors.h"
#include "platform/gst/GstRecorder.h"

namespace efir::test {

void FakeSlider::setPosition(int32_t position) {
    position = std::clamp(position, min_, max_);
    // A move that ends where the slider stands is no change and runs no handler. In a 1..500
    // slider at 1, setting 0 is clamped to 1 and returns here.
    if (position == pos_) return;
    pos_ = position;
    // The new position is already stored, so the handler reads it. While detached the slider still
    // moves, but silently.
    if (attached_ && onChange) {
        ++changes;
        onChange();
    }
}

void FakeSlider::setMaximum(int32_t maximum) {
    max_ = maximum;
    // Applies the new limit to the present position: at 15000, a maximum of 10000 pulls the slider
    // to 10000 and runs the handler like any other move. The maximum must not be below min_, which
    // std::clamp requires.
    setPosition(pos_);
}

void FakeVideoForm::show() {
    visible_ = true;
    log_("ui form1 show");
}

void FakeVideoForm::hide() {
    visible_ = false;
    log_("ui form1 hide");
}

// The colour model gets this window as its hardware through the private base, so the values it
// writes land in applied and its reads come from there.
FakeVideoWindow::FakeVideoWindow(Log log, int monitors)
    : color(*this), monitors(monitors), log_(log) {}

void FakeVideoWindow::displaySetUp() {
    color.displaySetUp();
    log_("ui display set up");
}

void FakeVideoWindow::rendererLeft() {
    color.displayTornDown();
    log_("ui renderer left");
}

bool FakeVideoWindow::read(ColorValues& values) {
    if (hardwareReadFails) return false;
    values = applied;
    return true;
}

void FakeVideoWindow::showFullScreen(int monitor) {
    // Checked before the early return, so a bad number throws even while full screen is active.
    // With one monitor only 0 passes.
    if (monitor < 0 || monitor >= monitors) throw EListError(monitor);
    // A repeated call leaves no trace line, even when it names another monitor.
    if (fullScreen_) return;
    desktop_ = false;
    fullScreen_ = true;
    log_("ui fullscreen " + std::to_string(monitor));
}

void FakeVideoWindow::showOnDesktop(int monitor) {
    if (desktop_) return;
    fullScreen_ = false;
    desktop_ = true;
    log_("ui desktop " + std::to_string(monitor));
}

void FakeVideoWindow::showInWindow() {
    fullScreen_ = desktop_ = false;
    log_("ui window");
}

void FakeVideoWindow::present(std::shared_ptr<const VideoFrame> frame) {
    // Frames may be presented on one thread while the test reads on another. lastFrame() hands out
    // a shared pointer, so a frame the test took outlives clear().
    std::lock_guard lock(frameMutex_);
    frame_ = std::move(frame);
}

void FakeVideoWindow::clear() {
    std::lock_guard lock(frameMutex_);
    frame_.reset();
}

std::shared_ptr<const VideoFrame> FakeVideoWindow::lastFrame() const {
    std::lock_guard lock(frameMutex_);
    return frame_;
}

FakePanel::FakePanel(Log log) : log_(log) {
    // TrackBar1..TrackBar5 with their ranges and form positions, TrackBar6 0..10.
    const int32_t ranges[5][3] = {
        {0, 10000, 0}, {0, 20000, 0}, {1, 500, 1}, {-180, 180, 0}, {0, 20000, 0}};
    // Each row is minimum, maximum, position. TrackBar n ends up at index n - 1, which trackBar()
    // and the harness rely on.
    for (const auto& r : ranges) sliders.push_back(std::make_unique<FakeSlider>(r[0], r[1], r[2]));
    sliders.push_back(std::make_unique<FakeSlider>(0, 10, 0));
}

void FakePanel::setCaption(const std::string& caption) {
    caption_ = caption;
    log_("ui caption " + caption);
}

void FakePanel::setActivePageIndex(int index) {
    // Unlike clickTab(), a page set by the program runs no handler.
    page_ = index;
}

void FakePanel::attachModeSwitch() {
    attached_ = true;
    log_("ui attach mode switch");
}

void FakePanel::clickTab(int index) {
    if (index == page_) return;
    page_ = index;
    if (attached_ && onPageChange) onPageChange();
}

void FakePanel::setChannelButtonCaption(int number, const std::string& caption) {
    // Buttons count from 1. There are 14 captions, so at() throws for 0 and for 15.
    buttonCaptions.at(number - 1) = caption;
}

void FakePanel::setProgressPosition(int32_t position) {
    progress_ = std::clamp(position, 0, progressMax_);
}

void FakePanel::showPropertySheet(const std::string& caption,
                                  const std::vector<PropertyPage>& pages) {
    sheetCaption = caption;
    sheetPages = pages;
}

void FakePanel::runScan(const std::function<void(ScanProgress&)>& body) {
    struct Progress : ScanProgress {
        int steps = 0, cancelAt = 0;
        bool step(int32_t, int32_t, int32_t, int32_t) override {
            // False asks the scan to stop. With cancelAt 3, the first two steps return true and
            // the third false; with 0 nothing is counted and the scan runs through.
            return cancelAt == 0 || ++steps < cancelAt;
        }
    } progress;
    progress.cancelAt = cancelScanAtStep;
    body(progress);
}

void RecordingErrors::show(const std::string& message) {
    messages.push_back(ErrorReport::textFor(message));
    log_("ui error " + ErrorReport::textFor(message));
}

std::optional<std::string> ScriptedFileDialog::execute() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingSleeper::sleep(int ms) {
    log_("ui sleep " + std::to_string(ms));
}

void RecordingPump::processMessages() {
    log_("ui pump");
    // pending is emptied before the callable runs, so a nested pump does not run it again, and a
    // callable it sets itself waits for the next pump.
    if (auto run = std::exchange(pending, nullptr)) run();
}

namespace {

std::filesystem::path freshFolder() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, the counter the harnesses
    // within one.
    auto folder = std::filesystem::temp_directory_path() /
                  ("efir-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run is emptied first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

sim::SimConfig Harness::quietConfig() {
    sim::SimConfig config;
    config.frameThread = false;
    config.audioOutput = false;
    config.autoTuneMilliseconds = 0;
    return config;
}

Harness::Harness(sim::SimConfig config, std::filesystem::path dataFolder, Mixer* realMixer,
                 FilePlayer* player)
    : card(std::move(config)),
      mixer(realMixer ? realMixer : &noMixer),
      folder(dataFolder.empty() ? freshFolder() : dataFolder) {
    // Built before the context, which keeps a reference to it.
    graph = std::make_unique<GraphComponent>(card, player, window);
    ctx = std::make_unique<Context>(
        Context{state, *graph, card, window, *mixer, dialog, errors, sleeper, monitors, pump,
                ChannelFileLocation{folder / "config" / "CH.dat", folder / "exe" / "CH.dat"}});
    ctx->Form1 = &form1;
    ctx->Form2 = &form2;
    for (int n = 1; n <= 5; ++n)
        form2.sliders[n - 1]->onChange = [this, n] {
            runHandler(errors, [&] { TrackBarChange(*ctx, n); });
        };
    form2.sliders[5]->onChange = [this] { runHandler(errors, [&] { TrackBar6Change(*ctx); }); };
    form2.onPageChange = [this] { runHandler(errors, [&] { PageControl1Change(*ctx); }); };
}

Harness::~Harness() {
    // The graph goes before its folder is deleted, and while the card and window it was built over
    // still exist. The context must not be used after this.
    graph.reset();
    std::error_code ignored;
    // Deletes the folder even when the caller supplied it. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
}

void Harness::start() {
    runHandler(errors, [&] { Form1Create(*ctx); });
    runHandler(errors, [&] { Form2Create(*ctx); });
}

std::vector<std::string> Harness::trace(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : const_cast<sim::SimCard&>(card).trace().lines())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

Backends simBackends(const sim::SimConfig& config, std::vector<std::string> problems) {
    Backends backends;
    auto card = std::make_unique<sim::SimCard>(config);
    // Must come before the move below, which leaves card null.
    backends.soundCapture = card->soundCapture();
    backends.card = std::move(card);
    backends.mixer = std::make_unique<NoMixer>();
    backends.recorder = std::make_unique<GstRecorder>();
    backends.problems = std::move(problems);
    backends.deinterlaceDefault = Deinterlace::None;  // as the sim card entry sets it
    return backends;
}

}  // namespace efir::test
