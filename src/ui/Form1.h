#pragma once
// TForm1, the video window "TV": the main window. It holds only the picture, and is also the
// video window component with its colour control and its three ways of showing the picture.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "controls/ColorControlModel.h"
#include "platform/RecordingTap.h"
#include "platform/VideoWindow.h"
#include "state/Context.h"
#include "state/Views.h"

namespace efir {

class OnScreenText;
class TvSound;
class VideoWidget;

class TForm1 : public QWidget, public VideoFormView, public VideoWindow, private ColorHardware {
    Q_OBJECT
  public:
    TForm1();
    ~TForm1() override;
    void setContext(Context* ctx) { ctx_ = ctx; }
    // Where a close request goes; it returns whether the program is ending.
    void setOnClose(std::function<bool()> close) { onClose_ = std::move(close); }

    // VideoFormView
    void show() override { QWidget::show(); }
    void hide() override { QWidget::hide(); }
    bool isVisible() const override { return QWidget::isVisible(); }

    // VideoWindow
    VideoSink& renderer() override;
    ColorControl& colorControl() override { return colorControl_; }
    void showFullScreen(int monitor) override;
    void showOnDesktop(int monitor) override;
    void showInWindow() override;
    bool fullScreenActive() const override { return fullScreen_; }
    bool desktopActive() const override { return desktop_; }
    void setAutoHideCursor(int32_t milliseconds) override;
    int32_t autoHideCursor() const override { return autoHideCursor_; }
    int nearestMonitor() const override;
    void showRecordingLine(const std::string& line) override;
    void displaySetUp() override { colorControl_.displaySetUp(); }
    void rendererLeft() override { colorControl_.displayTornDown(); }

    VideoWidget& videoWidget() { return *video_; }
    QWidget* displayWindow() const { return display_; }
    OnScreenText& onScreenText() { return *osd_; }
    // The frames on their way to the picture, where a recording takes them.
    RecordingTap& recordingTap() { return *tap_; }

    // F11: into full screen and back, as a double-click.
    void toggleFullScreen();
    // F12: the picture as shown into the pictures folder; the outcome shows over the video.
    void takeScreenshot();
    // After a channel change: the position, the channel, the station and its sound over the
    // video, when turned on.
    void announceChannel();
    // The channel's box, while it shows, says what is known now: a tuner tells the sound late.
    void refreshAnnouncement();
    // The channel's box as it shows over the picture.
    QString channelText() const;
    void setTvSound(const TvSound* sound) { tvSound_ = sound; }
    void setShowChannel(bool on) { showChannel_ = on; }
    // The station's name on a TV channel where the card knows it.
    void setStationName(std::function<std::string(int32_t)> name) {
        stationName_ = std::move(name);
    }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool read(ColorValues& values) override;
    void apply(const ColorValues& values) override;

    QWidget* makeDisplayWindow(int monitor, Qt::WindowFlags flags);
    void moveVideoInto(QWidget* host);
    void pointerMoved();
    // The keys of the video window and the full-screen window alike.
    void handleKey(QKeyEvent* event);

    Context* ctx_ = nullptr;
    VideoWidget* video_;
    ColorControlModel colorControl_;
    ColorValues applied_;
    QPointer<QWidget> display_;  // the full-screen or desktop window, while one is shown
    bool fullScreen_ = false;
    bool desktop_ = false;
    int32_t autoHideCursor_ = 0;
    QTimer cursorTimer_;
    OnScreenText* osd_;
    std::unique_ptr<RecordingTap> tap_;
    bool showChannel_ = false;
    std::function<std::string(int32_t)> stationName_;
    const TvSound* tvSound_ = nullptr;
    QString announced_;  // the channel's box as last shown
    std::function<bool()> onClose_;
};

}  // namespace efir
