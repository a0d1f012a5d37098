#include "ui/Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/Display.h"
#include "platform/Errors.h"
#include "tv/Channels.h"
#include "tv/TvSound.h"
#include "ui/OnScreenText.h"
#include "ui/Screenshot.h"
#include "ui/VideoWidget.h"

namespace efir {

TForm1::TForm1()
    : video_(new VideoWidget(this)),
      colorControl_(*this),
      osd_(new OnScreenText(*video_)),
      tap_(std::make_unique<RecordingTap>(*video_)) {
    setWindowTitle("TV");
    move(219, 178);
    resize(235, 187);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(video_);
    setFocusPolicy(Qt::StrongFocus);
    video_->installEventFilter(this);
    video_->setMouseTracking(true);

    connect(video_, &VideoWidget::doubleClicked, this, [this] {
        if (ctx_) runHandler(ctx_->errors, [this] { Window1DblClick(*ctx_); });
    });
    cursorTimer_.setSingleShot(true);
    connect(&cursorTimer_, &QTimer::timeout, this, [this] { video_->setCursor(Qt::BlankCursor); });
}

TForm1::~TForm1() {
    if (display_) delete display_;
}

VideoSink& TForm1::renderer() {
    return *tap_;
}

void TForm1::showRecordingLine(const std::string& line) {
    osd_->setRecordingLine(QString::fromStdString(line));
}

bool TForm1::read(ColorValues& values) {
    values = applied_;
    return true;
}

void TForm1::apply(const ColorValues& values) {
    applied_ = values;
    video_->setColorValues(values);
}

namespace {

// The full-screen and desktop windows cannot be closed: the video goes back to its window
// only by a double-click, Esc or F11 in full screen, a page click, a change of mode or the
// program's close. Their keys go to the video window's handling.
class DisplayWindow : public QWidget {
  public:
    DisplayWindow(Qt::WindowFlags flags, std::function<void(QKeyEvent*)> keys)
        : QWidget(nullptr, flags), keys_(std::move(keys)) {}

  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override { keys_(event); }

  private:
    std::function<void(QKeyEvent*)> keys_;
};

}  // namespace

QWidget* TForm1::makeDisplayWindow(int monitor, Qt::WindowFlags flags) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (monitor < 0 || monitor >= screens.size()) throw EListError(monitor);
    auto* window = new DisplayWindow(Qt::Window | Qt::FramelessWindowHint | flags,
                                     [this](QKeyEvent* event) { handleKey(event); });
    window->setWindowTitle("TV");
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen is what a Wayland compositor goes by; the geometry places the window where
    // no window manager reads the full-screen state (a bare X server).
    window->setScreen(screens[monitor]);
    window->setGeometry(screens[monitor]->geometry());
    return window;
}

void TForm1::moveVideoInto(QWidget* host) {
    host->layout()->addWidget(video_);
    video_->show();
}

void TForm1::showFullScreen(int monitor) {
    if (fullScreen_) return;
    if (desktop_) showInWindow();
    QWidget* window = makeDisplayWindow(monitor, Qt::WindowStaysOnTopHint);
    display_ = window;
    moveVideoInto(window);
    // The window system's own full-screen state: panels stay off it, and a compositor that
    // drops positions still puts it on the chosen monitor.
    window->showFullScreen();
    fullScreen_ = true;
}

void TForm1::showOnDesktop(int monitor) {
    if (desktop_) return;
    if (fullScreen_) showInWindow();
    // A desktop-level window below all others: the video takes the place of the wallpaper
    // without touching any desktop setting.
    QWidget* window = makeDisplayWindow(monitor, Qt::WindowStaysOnBottomHint);
    // The window type takes effect only on a native window that already exists.
    window->winId();
    window->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    display_ = window;
    moveVideoInto(window);
    window->show();
    window->lower();
    desktop_ = true;
}

void TForm1::showInWindow() {
    moveVideoInto(this);
    if (display_) {
        display_->hide();
        display_->deleteLater();
        display_ = nullptr;
    }
    fullScreen_ = false;
    desktop_ = false;
}

void TForm1::setAutoHideCursor(int32_t milliseconds) {
    autoHideCursor_ = milliseconds;
    pointerMoved();
}

void TForm1::pointerMoved() {
    video_->unsetCursor();
    if (autoHideCursor_ > 0)
        cursorTimer_.start(autoHideCursor_);
    else
        cursorTimer_.stop();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == video_ && event->type() == QEvent::MouseMove) pointerMoved();
    return QWidget::eventFilter(watched, event);
}

int TForm1::nearestMonitor() const {
    // The window system's answer, not one worked out from the frame: a Wayland client does not
    // know where its window is, only on which monitor.
    const int index = int(QGuiApplication::screens().indexOf(screen()));
    return index < 0 ? 0 : index;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    handleKey(event);
}

void TForm1::handleKey(QKeyEvent* event) {
    event->ignore();  // the key is passed on
    if (!ctx_) return;
    // Esc leaves full screen only; the desktop display keeps its own ways back. It is the one
    // character besides "a" and "z" this window acts on, and it never reaches the handler.
    if (event->key() == Qt::Key_Escape) {
        if (fullScreen_) toggleFullScreen();
        return;
    }
    const QString text = event->text();
    if (text.size() != 1 || text[0].unicode() >= 128) return;
    const char key = char(text[0].unicode());
    runHandler(ctx_->errors, [&] { Window1KeyPress(*ctx_, key); });
    if (key == 'a' || key == 'z') announceChannel();
}

void TForm1::toggleFullScreen() {
    if (ctx_) runHandler(ctx_->errors, [this] { Window1DblClick(*ctx_); });
}

void TForm1::announceChannel() {
    if (!showChannel_ || !ctx_) return;
    announced_ = channelText();
    osd_->showText(announced_);
}

void TForm1::refreshAnnouncement() {
    // Only the channel's own box, not a screenshot's path shown since; and its time starts
    // again only when it says something new.
    if (!ctx_ || !osd_->isShown() || osd_->text() != announced_) return;
    const QString text = channelText();
    if (text == announced_) return;
    announced_ = text;
    osd_->showText(text);
}

QString TForm1::channelText() const {
    const int32_t position = ctx_->state.CurrentChannel;
    const int32_t channel = channelAt(ctx_->state, position);
    // A position past the list holds no channel: its number alone, not a channel "0".
    QString text = QString::number(position);
    if (channel > 0) text += " · " + QString::fromStdString(channelName(channel));
    const std::string station = stationName_ ? stationName_(channel) : std::string();
    if (!station.empty()) text += " · " + QString::fromStdString(station);
    const std::string sound = tvSound_ ? soundText(tvSound_->received()) : std::string();
    if (!sound.empty()) text += " · " + QCoreApplication::translate("efir", sound.c_str());
    return text;
}

void TForm1::takeScreenshot() {
    osd_->showText(
        saveScreenshot(video_->picture(), picturesFolder(), QDateTime::currentDateTime()));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!onClose_) return event->accept();
    event->setAccepted(onClose_());
}

}  // namespace efir
