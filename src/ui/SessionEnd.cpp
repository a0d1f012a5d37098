/*
 * Turns termination signals and a stray exit() into an orderly save. A signal's number travels as
 * one byte through a socket pair to the event loop, where a notifier runs the close callback, so
 * installTerminationSignals has to create the pair before listenForTerminationSignals, which
 * otherwise does nothing. Separately, an atexit hook runs the save callback while a SaveOnExit
 * lives.
 */
#include "ui/SessionEnd.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace efir {

namespace {

// The handler only writes to this pair, which the GUI thread reads. Not signalfd: the blocked
// signal mask it needs would be inherited by GStreamer's helper processes.
int signalPipe[2] = {-1, -1};
std::atomic<bool> signalled{false};

void onTerminationSignal(int signal) {
    // A second SIGTERM (15) ends here with status 143; _exit may be called in a signal handler,
    // exit() may not.
    if (signalled.exchange(true)) _exit(128 + signal);
    alarm(3);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

std::function<bool()>* exitSave = nullptr;

void saveAtExit() {
    if (exitSave == nullptr) return;
    std::function<bool()> save = *exitSave;
    // Cleared before the call, with a copy to run: if save destroys the SaveOnExit, its delete
    // then meets null.
    exitSave = nullptr;
    bool saved = false;
    try {
        saved = save();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "efir: %s\n", error.what());
    }
    // _Exit need not flush stdio buffers.
    std::fflush(stderr);
    std::_Exit(saved ? 0 : 1);
}

}  // namespace

void installTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

void listenForTerminationSignals(std::function<void()> close) {
    if (signalPipe[0] < 0) return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, close = std::move(close)] {
                         char byte;
                         [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
                         // Later signals end the program from the handler itself.
                         notifier->setEnabled(false);
                         close();
                     });
}

SaveOnExit::SaveOnExit(std::function<bool()> save) {
    static bool registered = false;
    // atexit has no way to unregister, so one hook serves later objects too and returns early on
    // null.
    if (!registered) std::atexit(saveAtExit);
    registered = true;
    exitSave = new std::function<bool()>(std::move(save));
}

SaveOnExit::~SaveOnExit() {
    delete exitSave;
    exitSave = nullptr;
}

}  // namespace efir
