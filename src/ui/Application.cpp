#include "ui/Application.h"

#include <QApplication>
#include <QFont>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "app/FirstStartHint.h"
#include "app/Lifecycle.h"
#include "platform/Errors.h"
#include "ui/BlockedCloses.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/GuiThread.h"
#include "ui/MediaActions.h"
#include "ui/MprisService.h"
#include "ui/VideoWidget.h"

namespace efir {

namespace {

RecordingFolders recordingFolders(const std::filesystem::path& chosen) {
    if (!chosen.empty()) return {chosen, chosen};
    const auto folder = [](QStandardPaths::StandardLocation location) {
        return std::filesystem::path(QStandardPaths::writableLocation(location).toStdString());
    };
    return {folder(QStandardPaths::MoviesLocation), folder(QStandardPaths::MusicLocation)};
}

}  // namespace

Application::Application(Backends backends, ChannelFileLocation channelFile, Services services)
    : backends_(std::move(backends)), services_(services) {
    // The panel is laid out to the pixel for a small sans-serif face of Arial's metrics.
    QApplication::setStyle("Fusion");
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    QApplication::setFont(font);

    settingsFile_ = settingsFileBeside(channelFile.file);
    Settings defaults;
    defaults.deinterlace = backends_.deinterlaceDefault;
    loadedSettings_ = LoadSettings(settingsFile_, defaults);
    settings_ = loadedSettings_;
    if (services_.language) settings_.language = *services_.language;

    if (!services_.errors) services_.errors = &errorReport_;
    if (!services_.openDialog) services_.openDialog = &fileDialog_;
    if (!services_.sleeper) services_.sleeper = &sleeper_;
    if (!services_.notices) services_.notices = &noticeBox_;

    form1_ = std::make_unique<TForm1>();
    graph_ = std::make_unique<GraphComponent>(*backends_.card, backends_.player.get(), *form1_);
    ctx_ = std::make_unique<Context>(
        Context{state_, *graph_, *backends_.card, *form1_, *backends_.mixer, *services_.openDialog,
                *services_.errors, *services_.sleeper, monitors_, pump_, std::move(channelFile)});
    ctx_->captureDeviceName = backends_.captureDeviceName;
    ctx_->tunerDeviceName = backends_.tunerDeviceName;
    ctx_->cardSound = backends_.cardSound.get();
    form1_->setContext(ctx_.get());
    form1_->setStationName(backends_.stationName);
    ctx_->Form1 = form1_.get();
    recording_ = std::make_unique<RecordingSession>(
        *ctx_, *backends_.recorder, form1_->recordingTap(), backends_.soundCapture,
        recordingFolders(services_.recordDir), postToGuiThread);
    ctx_->recording = recording_.get();
    ctx_->tvChannelWatch = &tvSound_;
    form1_->setTvSound(&tvSound_);
    // The recording's line and its watch over the streams.
    recordingTick_ = new QTimer(form1_.get());
    QObject::connect(recordingTick_, &QTimer::timeout, form1_.get(),
                     [this] { runHandler(ctx_->errors, [this] { recording_->tick(); }); });
    recordingTick_->start(250);
    closeRequests_ = std::make_unique<CloseRequests>(*ctx_, closeHost_);
    form1_->setOnClose([this] { return requestClose(CloseFrom::VideoWindow); });
    // A logout through a session manager that speaks XSMP.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, form1_.get(),
                     [this] { saveAtSessionEnd(); });
    applySettings();
}

void Application::applySettings() {
    form1_->videoWidget().setDeinterlace(settings_.deinterlace);
    form1_->videoWidget().setKeepAspectRatio(settings_.keepAspectRatio);
    form1_->setShowChannel(settings_.showChannel);
    recording_->setFormat(settings_.recordFormat);
}

Application::~Application() {
    // A recording still running ends before the windows and the graph it takes from go.
    ctx_->recording = nullptr;
    recording_.reset();
    // Written at close, when the user changed something or when there is no file yet (which
    // then lists every key for the user to find), so a read-only folder or a file the user keeps
    // by hand is not touched otherwise. A close that gave up on saving writes nothing.
    const bool gaveUp = closeRequests_->ending() == Ending::WithoutSaving;
    std::error_code missing;
    const bool exists = std::filesystem::exists(settingsFile_, missing);
    if (!gaveUp && (settings_ != loadedSettings_ || !exists) && !settingsFile_.empty()) {
        try {
            SaveSettings(settings_, settingsFile_);
        } catch (const EInOutError& error) {
            std::fprintf(stderr, "efir: cannot save %s: %s\n", settingsFile_.c_str(), error.what());
        }
    }
    // The graph goes before the video window it renders into.
    graph_.reset();
    blockedCloses_.reset();
    form2_.reset();
    closeRequests_.reset();
    ctx_.reset();
    form1_.reset();
}

void Application::start() {
    const std::vector<std::string>& cardProblems = backends_.problems;
    std::vector<std::string> said = cardProblems;
    said.insert(said.end(), backends_.hints.begin(), backends_.hints.end());
    for (const std::string& text : said) {
        std::fprintf(stderr, "efir: %s\n", text.c_str());
        ctx_->errors.show(text);
    }
    // Remembered before the panel takes its copy of the settings, which it hands back whole.
    const std::string& hint = backends_.firstStartHint;
    if (!hint.empty()) std::fprintf(stderr, "efir: %s\n", hint.c_str());
    const bool hintBox = !hint.empty() && firstStartWithCard(settings_, backends_.cardKey);
    // A card that could not be opened has been reported already; the missing device that
    // the creations then meet is the same problem and gets no box of its own.
    auto create = [this, quiet = !cardProblems.empty()](void (*creation)(Context&)) {
        runHandler(ctx_->errors, [&] {
            try {
                creation(*ctx_);
            } catch (const EInterfaceNotSupported&) {
                if (!quiet) throw;
            }
        });
    };
    create(Form1Create);
    form2_ = std::make_unique<TForm2>(*ctx_, *form1_);
    ctx_->Form2 = form2_.get();
    form2_->setOnClose([this] { return requestClose(CloseFrom::Panel); });
    form2_->setTvSound(&tvSound_);
    form2_->showSettings(settings_);
    form2_->setRecording(recording_.get());
    form2_->setOnSettingsChanged([this](const Settings& settings) {
        settings_ = settings;
        applySettings();
    });
    fileDialog_.setOwner(form2_.get());
    create(Form2Create);
    form2_->show();
    noticeBox_.setOwner(form2_.get());
    if (hintBox) services_.notices->show(hint);
    blockedCloses_ = std::make_unique<BlockedCloses>([this](WId window) {
        if (window == form2_->winId()) requestClose(CloseFrom::Panel);
        if (window == form1_->winId()) requestClose(CloseFrom::VideoWindow);
    });
    startMediaControls();
    QTimer::singleShot(0, form1_.get(), [this] { form1_->show(); });
    // A close asked for during the start waits for the event loop.
    QTimer::singleShot(0, form1_.get(), [this] { closeRequests_->started(); });
}

void Application::startMediaControls() {
    mediaActions_ = new MediaActions(*ctx_, *graph_, *form1_, *form2_);
    if (!MprisService::sessionBusAddress()) return;
    mpris_ = new MprisService(
        *mediaActions_, [this] { requestClose(CloseFrom::Signal); },
        [this] {
            form2_->show();
            form2_->raise();
            form2_->activateWindow();
            if (form2_->activePageIndex() != TuneModeRadio && form1_->isVisible()) {
                form1_->raise();
                form1_->activateWindow();
            }
        });
    // On the bus once there is a picture to control (the start may have shown it already, in a
    // pass over the pending messages).
    if (form1_->videoWidget().pictureShown()) {
        mpris_->registerOnBus();
        return;
    }
    QObject::connect(
        &form1_->videoWidget(), &VideoWidget::firstPicture, mpris_,
        [this] { mpris_->registerOnBus(); }, Qt::SingleShotConnection);
}

int Application::exec() {
    return QApplication::exec();
}

bool Application::requestClose(CloseFrom from) {
    closeRequests_->request(from);
    return closeRequests_->ending().has_value();
}

bool Application::saveAtSessionEnd() {
    try {
        efir::saveAtSessionEnd(*ctx_);
        return true;
    } catch (const std::exception& error) {
        closeHost_.console().show(error.what());
        return false;
    }
}

}  // namespace efir
