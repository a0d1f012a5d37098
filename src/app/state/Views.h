#pragma once
// What the logic reads and moves on the two forms. The Qt forms implement these; tests use
// recording fakes, so the same steps run headless.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/CaptureFilter.h"

namespace efir {

// A slider: setting a position clamps it into the range and fires the change handler
// (when attached) only if the position changed.
class Slider {
  public:
    virtual ~Slider() = default;
    virtual int32_t position() const = 0;
    virtual void setPosition(int32_t position) = 0;
    virtual int32_t minimum() const = 0;
    virtual int32_t maximum() const = 0;
    virtual void setMaximum(int32_t maximum) = 0;
    virtual void setChangeHandlerAttached(bool attached) = 0;
};

// Form1, the video window form.
class VideoFormView {
  public:
    virtual ~VideoFormView() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// Progress of the automatic scan, shown modally while it runs.
class ScanProgress {
  public:
    virtual ~ScanProgress() = default;
    // Returns false when the user cancelled.
    virtual bool step(int32_t channel, int32_t lowest, int32_t highest, int32_t found) = 0;
};

// The program's modes: the active page index of the control panel's page control.
enum TuneMode { TuneModeTV = 0, TuneModeRadio = 1, TuneModePlay = 2 };

// Form2, the control panel.
class PanelView {
  public:
    virtual ~PanelView() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;

    // PageControl1: -1 when no page is active. A page change by the user runs the mode
    // switch once it is attached; setActivePageIndex only moves the page, and the caller
    // runs the switch itself.
    virtual int activePageIndex() const = 0;
    virtual void setActivePageIndex(int index) = 0;
    virtual void attachModeSwitch() = 0;
    virtual bool modeSwitchAttached() const = 0;

    virtual void setChannelButtonCaption(int number, const std::string& caption) = 0;
    virtual int comboBox2ItemIndex() const = 0;

    virtual bool checkBox1Checked() const = 0;
    virtual void setCheckBox1Checked(bool checked) = 0;
    virtual bool checkBox1Enabled() const = 0;
    virtual void setCheckBox1Enabled(bool enabled) = 0;

    virtual void addMonitorItem(const std::string& text) = 0;
    virtual int comboBox1ItemIndex() const = 0;
    virtual void setComboBox1ItemIndex(int index) = 0;

    virtual Slider& trackBar(int number) = 0;  // TrackBar1..TrackBar6

    virtual bool timer1Enabled() const = 0;
    virtual void setTimer1Enabled(bool enabled) = 0;
    virtual int32_t progressPosition() const = 0;
    virtual void setProgressPosition(int32_t position) = 0;  // clamped into the range
    virtual void setProgressMaximum(int32_t maximum) = 0;
    virtual int32_t progressWidth() const = 0;  // pixels

    // LEDLabel1, the frequency display.
    virtual void setLedCaption(const std::string& caption) = 0;
    virtual std::string ledCaption() const = 0;
    virtual int32_t ledWidth() const = 0;   // pixels
    virtual int32_t ledHeight() const = 0;  // pixels
    // A point in screen coordinates in the display's client coordinates.
    virtual void ledClientFromScreen(int32_t screenX, int32_t screenY, int32_t& x,
                                     int32_t& y) const = 0;

    virtual void showPropertySheet(const std::string& caption,
                                   const std::vector<PropertyPage>& pages) = 0;
    // Runs body modally with a progress display that cannot be closed except by Cancel.
    virtual void runScan(const std::function<void(ScanProgress&)>& body) = 0;
};

}  // namespace efir
