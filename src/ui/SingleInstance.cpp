#include "ui/SingleInstance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QWidget>
#include <chrono>
#include <cstdlib>

namespace efir {

namespace {

std::filesystem::path runtimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir == nullptr ? std::filesystem::path() : std::filesystem::path(dir);
}

QString socketName(const ConfigLock& lock) {
    return QString::fromStdString(std::filesystem::path(lock.file()).replace_extension(".sock"));
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& configFolder)
    : lock_(configFolder, runtimeDir(), std::chrono::seconds(5)) {
    if (lock_.state() != ConfigLock::State::Held) return;
    // A socket left by a program that crashed: nobody answers on it, since we hold the lock.
    QLocalServer::removeServer(socketName(lock_));
    // Without the socket (a path too long for one) a second start only shows its message.
    server_.listen(socketName(lock_));
    QObject::connect(&server_, &QLocalServer::newConnection, [this] {
        // The connection is the whole request.
        while (QLocalSocket* socket = server_.nextPendingConnection()) socket->deleteLater();
        for (QWidget* window : windowsToRaise()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
        }
    });
}

void SingleInstance::showTheRunningOne() {
    QLocalSocket socket;
    socket.connectToServer(socketName(lock_));
    socket.waitForConnected(1000);
    socket.disconnectFromServer();
    QMessageBox box(QMessageBox::Information, "efir",
                    QCoreApplication::translate("efir", "efir уже запущен"), QMessageBox::Ok);
    box.exec();
}

std::vector<QWidget*> windowsToRaise() {
    std::vector<QWidget*> videos;
    std::vector<QWidget*> panels;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowFlags().testFlag(Qt::WindowStaysOnBottomHint))
            continue;
        if (window->windowTitle() == "TV") videos.push_back(window);
        if (window->windowTitle() == "TV & Radio control") panels.push_back(window);
    }
    videos.insert(videos.end(), panels.begin(), panels.end());
    return videos;
}

}  // namespace efir
