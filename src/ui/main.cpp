// efir: live TV, FM radio and media files on an analogue TV + FM capture card.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Backends.h"
#include "storage/ChannelFile.h"
#include "ui/Application.h"

namespace {

void printHelp() {
    std::printf(
        "Usage: efir [options]\n"
        "Live TV, FM radio and media files on an analogue TV + FM capture card.\n\n"
        "Options:\n"
        "  --card NAME        the card to drive: one of\n");
    for (const efir::Backend& b : efir::backends())
        std::printf("                       %-8s %s\n", b.name.c_str(), b.description.c_str());
    std::printf(
        "  --sim-trace FILE   append one line per event of the simulated card to FILE\n"
        "  --help             show this help\n\n"
        "Channels, the radio frequency and the picture settings are kept in\n"
        "$XDG_CONFIG_HOME/efir/CH.dat (by default ~/.config/efir/CH.dat).\n");
}

}  // namespace

int main(int argc, char** argv) {
    efir::BackendOptions options;
    std::string card = "sim";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if ((arg == "--sim-trace" || arg == "--card") && i + 1 < argc) {
            (arg == "--card" ? card : options.simTrace) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "efir: unknown option '%s' (see efir --help)\n", arg.c_str());
        return 2;
    }
    const efir::Backend* backend = efir::findBackend(card);
    if (!backend) {
        std::fprintf(stderr, "efir: no card '%s' (see efir --help)\n", card.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("efir");
    QApplication::setApplicationDisplayName("efir");

    const std::filesystem::path exeDir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    efir::Application efir(backend->create(options), efir::defaultChannelFileLocation(exeDir));
    efir.start();
    return efir.exec();
}
