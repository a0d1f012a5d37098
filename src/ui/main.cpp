// efir: live TV, FM radio and media files on an analogue TV + FM capture card.

#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "storage/ChannelFile.h"
#include "storage/Settings.h"
#include "ui/Application.h"
#include "ui/Form2.h"
#include "ui/GuiThread.h"
#include "ui/QtServices.h"
#include "ui/SessionEnd.h"
#include "ui/SingleInstance.h"
#include "ui/Translation.h"
#include "ui/XDisplay.h"

namespace {

void printHelp() {
    std::printf(
        "Usage: efir [options]\n"
        "Live TV, FM radio and media files on an analogue TV + FM capture card.\n\n"
        "Options:\n"
        "  --card CARD        the card to drive: a V4L2 capture device (/dev/videoN) or one of\n");
    for (const efir::Backend& b : efir::backendTable())
        if (b.kind == efir::BackendKind::Card)
            std::printf("                       %-8s %s\n", b.name.c_str(), b.description.c_str());
    std::printf(
        "                     Without --card: the first V4L2 capture device with a tuner, or\n"
        "                     the simulated card when there is none.\n"
        "  --i2c DEVICE       the I2C bus of the card's tuner chip for the radio (/dev/i2c-N);\n"
        "                     by default the card's radio node, else the I2C adapter of the\n"
        "                     capture device\n"
        "  --audio SOURCE     where the card's sound comes from, played to the default output\n"
        "                     in TV and Radio and recorded with them: an ALSA capture device\n"
        "                     (hw:N,0), by default the card's own, found through sysfs;\n"
        "                     line-in: the sound server's default source; pulse:SOURCE: that\n"
        "                     PulseAudio or PipeWire source; none: play no card sound. A source\n"
        "                     given for the simulated card replaces its own sound; a monitor of\n"
        "                     an output (NAME.monitor) is refused\n"
        "  --standard NAME    the video standard of a V4L2 card instead of SECAM-K, one of\n");
    const std::vector<std::string> standards = efir::videoStandardNames();
    // Six names a line, under the option's description.
    for (std::size_t i = 0; i < standards.size(); ++i)
        std::printf("%s%s%s", i % 6 == 0 ? "                     " : "", standards[i].c_str(),
                    i + 1 == standards.size() ? "\n" : (i % 6 == 5 ? ",\n" : ", "));
    std::printf(
        "  --input INPUT      the video input of a V4L2 card, by name or number, instead of\n"
        "                     the one its tuner feeds\n"
        "  --sim-trace FILE   append one line per event of the simulated card to FILE\n"
        "  --lang LANGUAGE    the language of the windows' texts: ru (the default) or en; kept\n"
        "                     for the next starts, as the popup menu's \"Язык / Language\"\n"
        "  --record-dir DIR   where recordings go, instead of the videos folder (TV) and the\n"
        "                     music folder (radio)\n"
        "  --sim-interlaced   the simulated card sends interlaced frames\n"
        "  --sim-sync         the simulated card shows a white frame and sounds a 1 kHz beep\n"
        "                     at the same instant once a second, to measure a recording's sync\n"
        "  --sim-sound-ppm N  the simulated card's sound clock runs N parts per million fast\n"
        "  --version          show the version\n"
        "  --help             show this help\n\n"
        "An option's value may also follow an equals sign (--card=sim). Qt's own options\n"
        "(-platform, -display and the others Qt knows) go to Qt; -style is taken and not\n"
        "used.\n\n"
        "Channels, the radio frequency and the picture settings are kept in\n"
        "$XDG_CONFIG_HOME/efir/CH.dat (by default ~/.config/efir/CH.dat).\n");
}

// --lang's value; empty: the language kept in efir.conf.
std::string languageOption;

// Where the value of each of our options that takes one goes.
std::string* valueOf(const std::string& option, efir::BackendOptions& options) {
    if (option == "--lang") return &languageOption;
    if (option == "--card") return &options.card;
    if (option == "--i2c") return &options.i2cBus;
    if (option == "--audio") return &options.audio;
    if (option == "--standard") return &options.standard;
    if (option == "--input") return &options.input;
    if (option == "--sim-trace") return &options.simTrace;
    if (option == "--record-dir") return &options.recordDir;
    if (option == "--sim-sound-ppm") return &options.simSoundPpmText;
    return nullptr;
}

// Reads our options into `options`; returns the exit status when efir is to end at once. Before
// Qt has taken its own options out of argv (`qtOptionsLeft`), an argument that is not ours is
// passed over; afterwards it is an error.
std::optional<int> parseOptions(int argc, char** argv, bool qtOptionsLeft,
                                efir::BackendOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("efir %s\n", EFIR_VERSION);
            return 0;
        }
        if (arg == "--sim-interlaced") {
            options.simInterlaced = true;
            continue;
        }
        if (arg == "--sim-sync") {
            options.simSync = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (std::string* value = valueOf(name, options)) {
            // A following option is not taken for the value: "--card -platform xcb" lacks one.
            if (equals != std::string::npos)
                *value = arg.substr(equals + 1);
            else if (i + 1 < argc && argv[i + 1][0] != '-')
                *value = argv[++i];
            else
                value->clear();
            if (value->empty()) {
                std::fprintf(stderr, "efir: option %s needs a value\n", name.c_str());
                return 2;
            }
            continue;
        }
        if (qtOptionsLeft) continue;
        std::fprintf(stderr, "efir: unknown option '%s' (see efir --help)\n", arg.c_str());
        return 2;
    }
    if (!options.standard.empty() && !efir::isVideoStandard(options.standard)) {
        std::fprintf(stderr, "efir: no video standard '%s' (see efir --help)\n",
                     options.standard.c_str());
        return 2;
    }
    if (!languageOption.empty() && !efir::languageNamed(QString::fromStdString(languageOption))) {
        std::fprintf(stderr, "efir: no language '%s' (ru or en)\n", languageOption.c_str());
        return 2;
    }
    if (!options.simSoundPpmText.empty()) {
        char* end = nullptr;
        const long ppm = std::strtol(options.simSoundPpmText.c_str(), &end, 10);
        if (*end != '\0' || ppm < -100000 || ppm > 100000) {
            std::fprintf(stderr,
                         "efir: --sim-sound-ppm takes a whole number of parts per million\n");
            return 2;
        }
        options.simSoundPpm = static_cast<int>(ppm);
    }
    return std::nullopt;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The platform Qt is asked for (-platform, else QT_QPA_PLATFORM; empty: Qt chooses) and the X
// display name (-display, else DISPLAY).
struct WindowSystem {
    std::string platform;
    std::string display;
};

WindowSystem givenWindowSystem(int argc, char** argv) {
    WindowSystem given{environment("QT_QPA_PLATFORM"), environment("DISPLAY")};
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-platform" || arg == "--platform") given.platform = argv[i + 1];
        if (arg == "-display" || arg == "--display") given.display = argv[i + 1];
    }
    return given;
}

// Qt's -style (-style NAME, -style=NAME, or with "--"): the panel is laid out to the pixel for
// efir's own style, which is kept whatever is asked.
bool styleAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string option = arg.substr(0, arg.find('='));
        if (option == "-style" || option == "--style") return true;
    }
    return false;
}

// Why Qt's X11 platform, when it is the one Qt will start, cannot open its display. Other
// platforms (offscreen, wayland) report their own failures.
std::optional<std::string> displayProblem(const WindowSystem& ws) {
    // Left to Qt, it starts X11 unless a Wayland display is there.
    const bool x11 = ws.platform.empty() ? environment("WAYLAND_DISPLAY").empty()
                                         : ws.platform == "xcb" || ws.platform.starts_with("xcb:");
    return x11 ? efir::xDisplayProblem(ws.display) : std::nullopt;
}

// Qt aborts when the platform it was asked for cannot start; efir says which in one line and
// ends with status 1 instead, as for a display it cannot open. Installed around the
// construction of the application object only.
std::string platformAsked;
QtMessageHandler qtMessageHandler = nullptr;

void endOnPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains("no Qt platform plugin could be initialized")) {
        if (platformAsked.empty())
            std::fputs("efir: cannot start on Qt's default platform\n", stderr);
        else
            std::fprintf(stderr, "efir: cannot start on the Qt platform '%s'\n",
                         platformAsked.c_str());
        ::_exit(1);
    }
    qtMessageHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a closed pipe or past the file size limit fails as an error to report instead
    // of ending efir in the middle of it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal during the start is carried out as a close once the program runs, instead of
    // killing it half-started.
    efir::installTerminationSignals();
    efir::BackendOptions options;
    if (const std::optional<int> status = parseOptions(argc, argv, true, options)) return *status;
    // Qt takes -style out of argv.
    const bool style = styleAsked(argc, argv);
    WindowSystem ws = givenWindowSystem(argc, argv);
    // An X display in a Wayland session is XWayland, where the windows keep their places and
    // the desktop display works; Qt left alone would choose Wayland there.
    if (ws.platform.empty() && !ws.display.empty()) {
        ws.platform = "xcb";
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (const std::optional<std::string> problem = displayProblem(ws)) {
        std::fprintf(stderr, "efir: cannot open the display: %s\n", problem->c_str());
        return 1;
    }
    platformAsked = ws.platform;
    qtMessageHandler = qInstallMessageHandler(endOnPlatformFailure);
    // The backends' threads may post to the GUI thread from their start: the application
    // object comes first.
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    QApplication::setApplicationName("efir");
    QApplication::setApplicationVersion(EFIR_VERSION);
    QGuiApplication::setDesktopFileName("efir");
    // Qt has taken its options out of argv: what is left must be ours.
    if (const std::optional<int> status = parseOptions(argc, argv, false, options)) return *status;
    if (style) std::fputs("efir: -style is not used; efir keeps its own style\n", stderr);

    const efir::ChannelFileLocation channelFile = efir::defaultChannelFileLocation(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    // Before any text is shown, the box that says efir runs already included.
    const std::optional<efir::Language> languageGiven =
        efir::languageNamed(QString::fromStdString(languageOption));
    efir::useLanguage(languageGiven.value_or(
        efir::LoadSettings(efir::settingsFileBeside(channelFile.file), {}).language));
    // Before CH.dat is read: a second efir on the folder would save over the first's changes.
    efir::SingleInstance instance(channelFile.file.parent_path());
    if (instance.runningElsewhere()) {
        instance.showTheRunningOne();
        return 0;
    }

    efir::QtErrorReport errors;
    options.errors = &errors;
    options.postToGuiThread = efir::postToGuiThread;
    std::optional<efir::Backends> backends = efir::makeBackends(options);
    if (!backends) {
        std::fprintf(stderr, "efir: no card '%s' (see efir --help)\n", options.card.c_str());
        return 2;
    }

    efir::Services services;
    services.errors = &errors;
    services.recordDir = options.recordDir;
    services.language = languageGiven;
    efir::Application efir(std::move(*backends), channelFile, services);
    efir::listenForTerminationSignals([&efir] { efir.requestClose(efir::CloseFrom::Signal); });
    efir.start();
    // From here CH.dat has been read, so a save cannot put defaults over the user's file.
    // No destructor runs there: the lock and the socket go with the save.
    const efir::SaveOnExit saveOnExit([&efir, &instance] {
        const bool saved = efir.saveAtSessionEnd();
        instance.release();
        return saved;
    });
    if (QGuiApplication::platformName().startsWith("wayland")) {
        std::fputs(
            "efir: running on Wayland without XWayland: no desktop display, and the "
            "windows' places are chosen by the compositor\n",
            stderr);
        efir.form2().disableDesktop();
    }
    return efir.exec();
}
