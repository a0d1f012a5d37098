#pragma once
// The picture as shown, saved as a PNG named by the date and time.

#include <QDateTime>
#include <QImage>
#include <QString>

namespace efir {

// "efir-2026-12-15-104512.png" in folder, or with "-2", "-3" … before ".png" when taken.
QString screenshotPath(const QString& folder, const QDateTime& when);

// Saves picture into folder (made when missing) and says what happened, for the video window:
// the file's path, that there is no picture, or that it could not be written.
QString saveScreenshot(const QImage& picture, const QString& folder, const QDateTime& when);

// The user's pictures folder.
QString picturesFolder();

}  // namespace efir
