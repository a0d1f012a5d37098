#pragma once
// One efir per configuration folder: the running one holds the folder's lock and listens on a
// local socket in the runtime folder, and a second start asks it there to bring its windows up.

#include <QLocalServer>
#include <filesystem>
#include <vector>

#include "storage/ConfigLock.h"

class QWidget;

namespace efir {

class SingleInstance {
  public:
    // Takes the lock of the configuration folder, waiting up to 5 s, and once it holds it,
    // answers on the socket. The QApplication must exist. Where no lock can be made at all, efir
    // runs without one, and says nothing: its saves will report the same unwritable place.
    explicit SingleInstance(const std::filesystem::path& configFolder);

    bool runningElsewhere() const { return lock_.state() == ConfigLock::State::HeldElsewhere; }
    // Asks the efir that holds the folder to bring its windows up, then tells the user in a
    // message box that efir already runs.
    void showTheRunningOne();
    // Removes the socket and the lock file and frees the lock, for an end that runs no
    // destructor (the destructors do the same).
    void release();

  private:
    ConfigLock lock_;
    QString socket_;
    QLocalServer server_;
};

// The windows a second start brings up: the video window "TV" where it is shown (full screen
// too, never the one on the desktop, which must stay below all), then the panel, which ends on
// top and active.
std::vector<QWidget*> windowsToRaise();

}  // namespace efir
