#pragma once
// The progress box of a long task the user may cancel ("Автонастройка", "Найти все станции"):
// titled as its text, cancelled with "Отмена", modal over the whole program and shown at once,
// left open at its end until its owner closes it.

#include <QProgressDialog>

namespace efir {

// Prepares and shows box with the translated title, for maximum steps.
void showProgressBox(QProgressDialog& box, const char* title, int maximum);

}  // namespace efir
