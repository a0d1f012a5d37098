/*
 * Sets up a caller's progress dialog for a long task and shows it.
 */
#include "ui/ProgressBox.h"

#include <QCoreApplication>

namespace efir {

void showProgressBox(QProgressDialog& box, const char* title, int maximum) {
    const QString text = QCoreApplication::translate("efir", title);
    box.setLabelText(text);
    box.setWindowTitle(text);
    box.setCancelButtonText(QCoreApplication::translate("efir", "Отмена"));
    box.setRange(0, maximum);
    box.setWindowModality(Qt::ApplicationModal);
    // Qt would otherwise hold the box back for tasks it expects to be short.
    box.setMinimumDuration(0);
    // Otherwise reaching the maximum would reset and hide the box.
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.show();
}

}  // namespace efir
