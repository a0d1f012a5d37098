#pragma once
// Recording fakes of the forms and the platform services, and a fixture that builds the
// whole logic over the simulated card, headless. Every fake writes what it does into the
// card's trace, so one log shows the order of everything.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "controls/ColorControlModel.h"
#include "platform/GraphComponent.h"
#include "platform/sim/SimCard.h"
#include "state/Context.h"
#include "state/Views.h"
#include "support/NoMixer.h"

namespace efir::test {

class Log {
  public:
    explicit Log(sim::SimTrace& trace) : trace_(trace) {}
    void operator()(const std::string& line) { trace_.line(line); }

  private:
    sim::SimTrace& trace_;
};

class FakeSlider : public Slider {
  public:
    FakeSlider(int32_t minimum, int32_t maximum, int32_t position)
        : min_(minimum), max_(maximum), pos_(position) {}
    int32_t position() const override { return pos_; }
    void setPosition(int32_t position) override;
    int32_t minimum() const override { return min_; }
    int32_t maximum() const override { return max_; }
    void setMaximum(int32_t maximum) override;
    void setChangeHandlerAttached(bool attached) override { attached_ = attached; }
    std::function<void()> onChange;
    int changes = 0;  // handler runs

  private:
    int32_t min_, max_, pos_;
    bool attached_ = true;
};

class FakeVideoForm : public VideoFormView {
  public:
    explicit FakeVideoForm(Log log) : log_(log) {}
    void show() override;
    void hide() override;
    bool isVisible() const override { return visible_; }

  private:
    Log log_;
    bool visible_ = false;
};

class FakeVideoWindow : public VideoWindow, public VideoSink, private ColorHardware {
  public:
    FakeVideoWindow(Log log, int monitors);
    VideoSink& renderer() override { return *this; }
    ColorControl& colorControl() override { return color; }
    void showFullScreen(int monitor) override;
    void showOnDesktop(int monitor) override;
    void showInWindow() override;
    bool fullScreenActive() const override { return fullScreen_; }
    bool desktopActive() const override { return desktop_; }
    void setAutoHideCursor(int32_t ms) override { autoHide_ = ms; }
    int32_t autoHideCursor() const override { return autoHide_; }
    int nearestMonitor() const override { return 0; }
    void showRecordingLine(const std::string& line) override { recordingLine = line; }
    std::string recordingLine;
    void displaySetUp() override;
    void rendererLeft() override;

    void present(std::shared_ptr<const VideoFrame> frame) override;
    void clear() override;
    std::shared_ptr<const VideoFrame> lastFrame() const;

    ColorControlModel color;
    ColorValues applied;
    bool hardwareReadFails = false;
    int monitors;

  private:
    bool read(ColorValues& values) override;
    void apply(const ColorValues& values) override { applied = values; }
    Log log_;
    bool fullScreen_ = false, desktop_ = false;
    int32_t autoHide_ = 0;
    mutable std::mutex frameMutex_;
    std::shared_ptr<const VideoFrame> frame_;
};

class FakePanel : public PanelView {
  public:
    explicit FakePanel(Log log);
    void showRecording(bool on, const std::string& line) override {
        recording = on;
        recordingLine = line;
    }
    bool recording = false;
    std::string recordingLine;
    void setCaption(const std::string& caption) override;
    std::string caption() const override { return caption_; }
    int activePageIndex() const override { return page_; }
    void setActivePageIndex(int index) override;
    void attachModeSwitch() override;
    bool modeSwitchAttached() const override { return attached_; }
    void setChannelButtonCaption(int number, const std::string& caption) override;
    int comboBox2ItemIndex() const override { return comboBox2; }
    bool checkBox1Checked() const override { return checked_; }
    void setCheckBox1Checked(bool checked) override { checked_ = checked; }
    bool checkBox1Enabled() const override { return enabled_; }
    void setCheckBox1Enabled(bool enabled) override { enabled_ = enabled; }
    void addMonitorItem(int number) override { monitorItems.push_back(number); }
    int comboBox1ItemIndex() const override { return comboBox1; }
    void setComboBox1ItemIndex(int index) override { comboBox1 = index; }
    Slider& trackBar(int number) override { return *sliders.at(number - 1); }
    bool timer1Enabled() const override { return timer_; }
    void setTimer1Enabled(bool enabled) override { timer_ = enabled; }
    int32_t progressPosition() const override { return progress_; }
    void setProgressPosition(int32_t position) override;
    void setProgressMaximum(int32_t maximum) override { progressMax_ = maximum; }
    int32_t progressWidth() const override { return 113; }
    void setLedCaption(const std::string& caption) override { led_ = caption; }
    std::string ledCaption() const override { return led_; }
    int32_t ledWidth() const override { return 115; }
    int32_t ledHeight() const override { return 30; }
    // Screen coordinates equal the display's client coordinates here.
    void ledClientFromScreen(int32_t sx, int32_t sy, int32_t& x, int32_t& y) const override {
        x = sx;
        y = sy;
    }
    void showPropertySheet(const std::string& caption,
                           const std::vector<PropertyPage>& pages) override;
    void runScan(const std::function<void(ScanProgress&)>& body) override;

    // What a user does: clicking a tab runs the switch when it changes the page.
    std::function<void()> onPageChange;
    void clickTab(int index);

    int comboBox2 = -1;
    int comboBox1 = -1;
    std::vector<int> monitorItems;
    std::vector<std::string> buttonCaptions = std::vector<std::string>(14);
    std::vector<std::unique_ptr<FakeSlider>> sliders;
    std::optional<std::string> sheetCaption;
    std::vector<PropertyPage> sheetPages;
    int cancelScanAtStep = 0;  // 0: never
    int32_t progressMax() const { return progressMax_; }

  private:
    Log log_;
    std::string caption_ = "TV & Radio control";
    int page_ = 0;
    bool attached_ = false, checked_ = false, enabled_ = true, timer_ = false;
    int32_t progress_ = 0, progressMax_ = 100;
    std::string led_ = "106.60";
};

class RecordingErrors : public ErrorReport {
  public:
    explicit RecordingErrors(Log log) : log_(log) {}
    void show(const std::string& message) override;
    std::vector<std::string> messages;

  private:
    Log log_;
};

class ScriptedFileDialog : public FileDialog {
  public:
    std::optional<std::string> execute() override;
    std::deque<std::optional<std::string>> answers;  // empty: cancelled
};

class RecordingSleeper : public Sleeper {
  public:
    explicit RecordingSleeper(Log log) : log_(log) {}
    void sleep(int ms) override;

  private:
    Log log_;
};

class FixedMonitors : public Monitors {
  public:
    int count() const override { return n; }
    int n = 1;
};

class RecordingPump : public MessagePump {
  public:
    explicit RecordingPump(Log log) : log_(log) {}
    void processMessages() override;
    std::function<void()> pending;  // runs once, at the next pump

  private:
    Log log_;
};

// The whole logic over a simulated card, with the forms faked.
class Harness {
  public:
    // A given mixer (a real one under test) takes the place of the unreachable one. A given
    // player is the normal-mode graph (none without); it must outlive the harness.
    explicit Harness(sim::SimConfig config = quietConfig(), std::filesystem::path folder = {},
                     Mixer* mixer = nullptr, FilePlayer* player = nullptr);
    ~Harness();
    static sim::SimConfig quietConfig();

    sim::SimCard card;
    Log log{card.trace()};
    AppState state;
    FakeVideoWindow window{log, 1};
    std::unique_ptr<GraphComponent> graph;
    NoMixer noMixer;
    Mixer* mixer = &noMixer;
    ScriptedFileDialog dialog;
    RecordingErrors errors{log};
    RecordingSleeper sleeper{log};
    FixedMonitors monitors;
    RecordingPump pump{log};
    FakeVideoForm form1{log};
    FakePanel form2{log};
    std::filesystem::path folder;
    std::unique_ptr<Context> ctx;

    // The start sequence as the program runs it: each creation through the handler wrapper.
    void start();
    // Trace lines, optionally only those starting with a prefix.
    std::vector<std::string> trace(const std::string& prefix = "") const;
    void clearTrace() { card.trace().clear(); }
};

// The backends of a quiet simulated card, with no file player and no sound server, and the
// problems met while opening it.
Backends simBackends(const sim::SimConfig& config, std::vector<std::string> problems = {});

}  // namespace efir::test
