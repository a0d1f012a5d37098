// efir: live TV, FM radio and media files on an analogue TV + FM capture card.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "storage/ChannelFile.h"
#include "ui/Application.h"
#include "ui/GuiThread.h"
#include "ui/QtServices.h"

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
        "  --audio DEVICE     the ALSA capture device of the card's sound (hw:N,0), played to\n"
        "                     the default output in TV and Radio; by default the card's own,\n"
        "                     found through sysfs; none: play no card sound\n"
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
        "  --sim-interlaced   the simulated card sends interlaced frames\n"
        "  --help             show this help\n\n"
        "Channels, the radio frequency and the picture settings are kept in\n"
        "$XDG_CONFIG_HOME/efir/CH.dat (by default ~/.config/efir/CH.dat).\n");
}

}  // namespace

int main(int argc, char** argv) {
    efir::BackendOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if (arg == "--sim-interlaced") {
            options.simInterlaced = true;
            continue;
        }
        if ((arg == "--sim-trace" || arg == "--card" || arg == "--i2c" || arg == "--standard" ||
             arg == "--input" || arg == "--audio") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--card") options.card = value;
            if (arg == "--i2c") options.i2cBus = value;
            if (arg == "--audio") options.audio = value;
            if (arg == "--sim-trace") options.simTrace = value;
            if (arg == "--standard") options.standard = value;
            if (arg == "--input") options.input = value;
            continue;
        }
        std::fprintf(stderr, "efir: unknown option '%s' (see efir --help)\n", arg.c_str());
        return 2;
    }
    if (!options.standard.empty() && !efir::isVideoStandard(options.standard)) {
        std::fprintf(stderr, "efir: no video standard '%s' (see efir --help)\n",
                     options.standard.c_str());
        return 2;
    }
    // The backends' threads may post to the GUI thread from their start: the application
    // object comes first.
    QApplication app(argc, argv);
    QApplication::setApplicationName("efir");

    efir::QtErrorReport errors;
    options.errors = &errors;
    options.postToGuiThread = efir::postToGuiThread;
    std::optional<efir::Backends> backends = efir::makeBackends(options);
    if (!backends) {
        std::fprintf(stderr, "efir: no card '%s' (see efir --help)\n", options.card.c_str());
        return 2;
    }

    const std::filesystem::path exeDir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    efir::Application efir(std::move(*backends), efir::defaultChannelFileLocation(exeDir),
                           {&errors});
    efir.start();
    return efir.exec();
}
