#include "ui/QtServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

namespace efir {

void QtErrorReport::show(const std::string& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromStdString(ErrorReport::textFor(message)));
}

std::optional<std::string> QtFileDialog::execute() {
    const QString file = QFileDialog::getOpenFileName(owner_);
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

void QtSleeper::sleep(int milliseconds) {
    QThread::msleep(milliseconds);
}

int QtMonitors::count() const {
    return int(QGuiApplication::screens().size());
}

void QtMessagePump::processMessages() {
    QCoreApplication::processEvents();
}

}  // namespace efir
