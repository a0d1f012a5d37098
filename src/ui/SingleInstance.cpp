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

namespace fs = std::filesystem;

// In the runtime folder where there is one, else beside the lock. A start with another runtime
// folder finds the lock held but not the socket: it only says that efir runs.
QString socketName(const fs::path& configFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime != nullptr && fs::path(runtime).is_absolute() && fs::is_directory(runtime, error))
        return QString::fromStdString(fs::path(runtime) / configSocketName(configFolder));
    return QString::fromStdString(configFolder / "efir.sock");
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& configFolder)
    : lock_(configFolder, std::chrono::seconds(5)), socket_(socketName(configFolder)) {
    if (lock_.state() != ConfigLock::State::Held) return;
    // A socket left by a program that crashed: nobody answers on it, since we hold the lock.
    QLocalServer::removeServer(socket_);
    // Without the socket (a path too long for one) a second start only shows its message.
    server_.listen(socket_);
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

void SingleInstance::release() {
    server_.close();  // removes the socket's file
    lock_.release();
}

void SingleInstance::showTheRunningOne() {
    QLocalSocket socket;
    socket.connectToServer(socket_);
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
