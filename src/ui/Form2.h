#pragma once
// TForm2, the control panel "TV & Radio control": the three mode pages, the sliders, the
// "DeskTop" check box, the monitor chooser and the popup menu.

#include <QFrame>
#include <QKeySequence>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "state/Context.h"
#include "state/Views.h"
#include "storage/Settings.h"
#include "ui/QtSlider.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;

namespace efir {

class KeysWindow;
class LedLabel;
class RecordingSession;
class ScrollingText;
class StationsMenu;
class TForm1;
class TvSound;

class TForm2 : public QWidget, public PanelView {
    Q_OBJECT
  public:
    // video is the video window the popup menu's and the function keys' items act on.
    TForm2(Context& ctx, TForm1& video);
    ~TForm2() override;

    // PanelView
    void setCaption(const std::string& caption) override;
    std::string caption() const override;
    int activePageIndex() const override;
    void setActivePageIndex(int index) override;
    void attachModeSwitch() override { modeSwitchAttached_ = true; }
    bool modeSwitchAttached() const override { return modeSwitchAttached_; }
    void setChannelButtonCaption(int number, const std::string& caption) override;
    int comboBox2ItemIndex() const override;
    bool checkBox1Checked() const override;
    void setCheckBox1Checked(bool checked) override;
    bool checkBox1Enabled() const override;
    void setCheckBox1Enabled(bool enabled) override;
    void addMonitorItem(int number) override;
    int comboBox1ItemIndex() const override;
    void setComboBox1ItemIndex(int index) override;
    Slider& trackBar(int number) override { return *sliderAdapters_.at(number - 1); }
    bool timer1Enabled() const override;
    void setTimer1Enabled(bool enabled) override;
    int32_t progressPosition() const override;
    void setProgressPosition(int32_t position) override;
    void setProgressMaximum(int32_t maximum) override;
    int32_t progressWidth() const override;
    void setLedCaption(const std::string& caption) override;
    std::string ledCaption() const override;
    int32_t ledWidth() const override;
    int32_t ledHeight() const override;
    void ledClientFromScreen(int32_t screenX, int32_t screenY, int32_t& x,
                             int32_t& y) const override;
    void showPropertySheet(const std::string& caption,
                           const std::vector<PropertyPage>& pages) override;
    void runScan(const std::function<void(ScanProgress&)>& body) override;

    QTabWidget* pageControl() const { return PageControl1; }
    QMenu* popupMenu() const { return PopupMenu1; }
    QAction* muteItem() const { return mute_; }
    QAction* showChannelItem() const { return showChannel_; }
    QAction* screenshotItem() const { return screenshot_; }
    QAction* recordItem() const { return record_; }
    QLabel* recordingLabel() const { return recordingLabel_; }
    // The station's name and RadioText from RDS, under the frequency display.
    QLabel* stationNameLabel() const { return stationName_; }
    ScrollingText* radioTextLine() const { return radioText_; }
    // "Станции" in the popup menu, on the Radio page only.
    StationsMenu* stationsMenu() const { return stations_; }
    // "Запись" and Ctrl+R start and stop it.
    void setRecording(RecordingSession* session);
    void showRecording(bool recording, const std::string& line) override;
    KeysWindow* keysWindow() const { return keys_; }
    // "Звук" follows the TV sound, whose reads after a tune the panel's timer drives, and
    // sets it.
    void setTvSound(TvSound* sound);
    QMenu* soundMenu() const { return sound_; }

    // The picture settings the popup menu shows. changed runs when the user picks another.
    void showSettings(const Settings& settings);
    Settings settings() const;
    void setOnSettingsChanged(std::function<void(const Settings&)> changed);
    // Where the window system has no desktop display: "DeskTop" stays unchecked and disabled
    // whatever the mode switch asks, and its hint says why.
    void disableDesktop();
    // Where a close request goes; it returns whether the program is ending.
    void setOnClose(std::function<bool()> close) { onClose_ = std::move(close); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    template <typename Handler>
    void handle(Handler&& handler) {
        runHandler(ctx_.errors, std::forward<Handler>(handler));
    }
    void buildTvPage(QWidget* page);
    void buildRadioPage(QWidget* page);
    void buildPlayPage(QWidget* page);
    void buildSliders();
    void pageChanged();
    void buildSettingsMenu();
    void buildOwnItems();
    void buildLanguageMenu();
    // Applies to every window of the program: the panel, the video and the full-screen one.
    QAction* addKey(QAction* action, const QKeySequence& key);
    void showMute();
    // "Запись" on the pages that record, checked while a recording runs.
    void showRecordItem();
    // "Звук" on the TV page, its items as the channel carries them, the tuner's mode checked.
    void showSound();
    // What RDS brought, shown while the radio stays on its frequency.
    void showStation(const StationText& station);

    static constexpr int kWheelNotch = 120;  // QWheelEvent::angleDelta of one notch
    Context& ctx_;
    TForm1& video_;
    bool modeSwitchAttached_ = false;
    bool desktopAvailable_ = true;
    int wheelSum_ = 0;  // wheel turn not yet a whole notch
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    std::array<QToolButton*, 14> SpeedButtons{};
    QComboBox* ComboBox2;
    LedLabel* LEDLabel1;
    std::array<QToolButton*, 4> RzRapidFireButtons{};
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    QFrame* Bevel1;
    std::array<QSlider*, 6> TrackBars{};
    std::array<std::unique_ptr<QtSlider>, 6> sliderAdapters_;
    QCheckBox* CheckBox1;
    QComboBox* ComboBox1;
    QMenu* PopupMenu1;
    QAction* noDeinterlace_;
    QAction* lineDoubling_;
    QAction* fieldBlend_;
    QAction* keepAspectRatio_;
    QAction* mute_;
    QAction* showChannel_;
    QAction* screenshot_;
    QAction* record_;
    QAction* compact_;
    QAction* archive_;
    QMenu* sound_;
    std::array<QAction*, 5> soundItems_{};
    // "Язык / Language": the texts' language, kept in efir.conf and taken at the next start.
    QAction* russian_;
    QAction* english_;
    TvSound* tvSound_ = nullptr;
    QTimer* soundReads_;
    QLabel* recordingLabel_;
    QLabel* stationName_;
    ScrollingText* radioText_;
    int32_t stationFrequency_ = 0;  // 10 kHz units, of the name and text shown; 0: none
    StationsMenu* stations_;
    RecordingSession* recording_ = nullptr;
    KeysWindow* keys_;
    std::function<void(const Settings&)> settingsChanged_;
    std::function<bool()> onClose_;
};

}  // namespace efir
