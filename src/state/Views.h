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
    virtual int32_t position() const = 0;  // passed on to the colour control or the mixer
    // TrackPos moves the picture sliders to the stored settings; the mixer moves the volume.
    virtual void setPosition(int32_t position) = 0;
    virtual int32_t minimum() const = 0;  // the range setPosition clamps into
    virtual int32_t maximum() const = 0;
    virtual void setMaximum(int32_t maximum) = 0;  // 65535 for the volume slider, at start
    // Detached while the volume slider follows the mixer, so the move does not echo back.
    virtual void setChangeHandlerAttached(bool attached) = 0;
};

// Form1, the video window form "TV".
class VideoFormView {
  public:
    virtual ~VideoFormView() = default;
    virtual void show() = 0;  // entering TV or Play, and leaving desktop display
    virtual void hide() = 0;  // entering Radio, and showing the video on the desktop
    virtual bool isVisible() const = 0;
};

// The progress dialog of the "Автонастройка" scan, shown modally while it runs.
class ScanProgress {
  public:
    virtual ~ScanProgress() = default;
    // Called before each channel with the range and the channels found so far. Returns false
    // when the user cancelled: the scan stops and keeps the channel list it had.
    virtual bool step(int32_t channel, int32_t lowest, int32_t highest, int32_t found) = 0;
};

// The program's modes: the active page index of the control panel's page control.
enum TuneMode { TuneModeTV = 0, TuneModeRadio = 1, TuneModePlay = 2 };

// Form2, the control panel.
class PanelView {
  public:
    virtual ~PanelView() = default;
    // The panel's title: "Wait" while a mode switch runs, PanelCaption otherwise.
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;

    // PageControl1: -1 when no page is active. A page change by the user runs the mode
    // switch once it is attached; setActivePageIndex only moves the page, and the caller
    // runs the switch itself.
    virtual int activePageIndex() const = 0;         // the mode (TuneMode)
    virtual void setActivePageIndex(int index) = 0;  // closing the panel goes back to "TV"
    virtual void attachModeSwitch() = 0;             // the last step of the panel's creation
    virtual bool modeSwitchAttached() const = 0;

    // SpeedButton1..SpeedButton14 on the "TV" page: the caption is the channel position the
    // button selects.
    virtual void setChannelButtonCaption(int number, const std::string& caption) = 0;
    // ComboBox2, the frame size box under the channel buttons on the "TV" page: items 0..3
    // pick a size, -1 (none chosen yet) keeps the one TVStart prepared.
    virtual int comboBox2ItemIndex() const = 0;

    // CheckBox1, "DeskTop" below the sliders: when checked, a double-click on the video shows
    // it as the desktop background instead of full screen. Disabled while it is shown there;
    // entering TV or Play unchecks and enables it.
    virtual bool checkBox1Checked() const = 0;
    virtual void setCheckBox1Checked(bool checked) = 0;
    virtual bool checkBox1Enabled() const = 0;
    virtual void setCheckBox1Enabled(bool enabled) = 0;

    // ComboBox1, the monitor chooser right of "DeskTop": one item per monitor, named by its number
    // ("Мон 1", ...), the first chosen at start; its item index is the monitor a double-click goes
    // full screen on.
    virtual void addMonitorItem(int number) = 0;
    virtual int comboBox1ItemIndex() const = 0;
    virtual void setComboBox1ItemIndex(int index) = 0;

    // TrackBar1..TrackBar6 under the pages: 1 to 5 brightness, contrast, gamma, hue and
    // saturation on the colour control, 6 (the top row) the master volume.
    virtual Slider& trackBar(int number) = 0;

    // Timer1, the 500 ms playback progress tick: Play enables it; Stop, Open and every page
    // change disable it.
    virtual bool timer1Enabled() const = 0;
    virtual void setTimer1Enabled(bool enabled) = 0;
    // ProgressBar1 on the "Play" page: the playback position, one step per pixel once Play
    // sets the maximum to the bar's width; a click on it seeks.
    virtual int32_t progressPosition() const = 0;
    virtual void setProgressPosition(int32_t position) = 0;  // clamped into the range
    virtual void setProgressMaximum(int32_t maximum) = 0;
    virtual int32_t progressWidth() const = 0;  // pixels

    // The recording: "Запись" in the popup menu checked while one runs, and its line ("● REC
    // 00:12:34 ...") on the "Radio" page under the frequency display; an empty line shows none.
    virtual void showRecording(bool recording, const std::string& line) = 0;

    // LEDLabel1, the frequency display on the "Radio" page. A wheel notch over it tunes by
    // the step of the character under the pointer, one zone per sixth of its width.
    virtual void setLedCaption(const std::string& caption) = 0;  // the frequency, " 87.50"
    virtual std::string ledCaption() const = 0;
    virtual int32_t ledWidth() const = 0;   // pixels
    virtual int32_t ledHeight() const = 0;  // pixels
    // A point in screen coordinates in the display's client coordinates.
    virtual void ledClientFromScreen(int32_t screenX, int32_t screenY, int32_t& x,
                                     int32_t& y) const = 0;

    // "FilterProperty" in the popup menu: the capture filter's property pages, modally, with
    // the filter's name as the caption.
    virtual void showPropertySheet(const std::string& caption,
                                   const std::vector<PropertyPage>& pages) = 0;
    // "Автонастройка" in the popup menu: runs body modally with a progress display that
    // cannot be closed except by Cancel.
    virtual void runScan(const std::function<void(ScanProgress&)>& body) = 0;
};

}  // namespace efir
