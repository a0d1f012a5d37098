/*
 * Carries out the program's platform interfaces with Qt. The error box, the close question and the
 * file dialog run an event loop and return once answered; the notice box and runSoon return at
 * once. leaveNestedLoops ends dialogs that are still waiting, so that the code beneath them can go
 * on.
 */
#include "ui/QtServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace efir {

void QtErrorReport::show(const std::string& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromStdString(ErrorReport::textFor(message)));
}

void QtNoticeBox::show(const std::string& message) {
    // On the heap because show returns while the box is still open; closing it deletes it, and so
    // does the end of its owner.
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                                QString::fromStdString(ErrorReport::textFor(message)),
                                QMessageBox::Ok, owner_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void ConsoleErrorReport::show(const std::string& message) {
    std::fprintf(stderr, "efir: %s\n", ErrorReport::textFor(message).c_str());
}

void QtCloseHost::runSoon(std::function<void()> task) {
    // A zero timer runs the task from the event loop, after the present handler has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
}

bool QtCloseHost::askCloseWithoutSaving() {
    QMessageBox box(
        QMessageBox::Question, QApplication::applicationName(),
        QCoreApplication::translate("efir", "Не удалось сохранить CH.dat. Закрыть без сохранения?"),
        QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes =
        box.addButton(QCoreApplication::translate("efir", "Да"), QMessageBox::YesRole);
    QPushButton* no =
        box.addButton(QCoreApplication::translate("efir", "Нет", "answer"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc counts as "Нет", and any end of the box without "Да" makes the answer false.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

// reject only tells a dialog's loop to end; the loop returns when control gets back to it, so the
// code waiting on it has not yet gone on when this method returns.
void QtCloseHost::leaveNestedLoops() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || !dialog->isVisible()) continue;
        // The scan's progress box is not run in a loop of its own: the scan stops when it sees
        // the box cancelled.
        if (auto* progress = qobject_cast<QProgressDialog*>(dialog))
            progress->cancel();
        else
            dialog->reject();
    }
}

void QtCloseHost::end(Ending ending) {
    // Not quit(): in Qt 6 it sends every window another close request.
    QCoreApplication::exit(ending == Ending::Saved ? 0 : 1);
}

std::optional<std::string> QtFileDialog::execute() {
    const QString file = QFileDialog::getOpenFileName(owner_);
    // An empty name means the user cancelled.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

void QtSleeper::sleep(int milliseconds) {
    // Blocks the calling thread: on the GUI thread nothing is painted or answered meanwhile.
    QThread::msleep(milliseconds);
}

int QtMonitors::count() const {
    return int(QGuiApplication::screens().size());
}

// Handlers run inside this call, so a caller's state may have changed when it returns.
void QtMessagePump::processMessages() {
    QCoreApplication::processEvents();
}

}  // namespace efir
