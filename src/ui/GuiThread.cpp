/*
 * Hands closures to Qt's event queue; posting returns before the task runs.
 */
#include "ui/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace efir {

void postToGuiThread(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

}  // namespace efir
