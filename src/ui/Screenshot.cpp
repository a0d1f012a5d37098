#include "ui/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace efir {

QString screenshotPath(const QString& folder, const QDateTime& when) {
    const QString stem = QDir(folder).filePath("efir-" + when.toString("yyyy-MM-dd-HHmmss"));
    QString path = stem + ".png";
    for (int n = 2; QFileInfo::exists(path); ++n) path = QString("%1-%2.png").arg(stem).arg(n);
    return path;
}

QString saveScreenshot(const QImage& picture, const QString& folder, const QDateTime& when) {
    if (picture.isNull())
        return QCoreApplication::translate("efir", "Нет изображения: снимок не сделан");
    const QString path = screenshotPath(folder, when);
    // Written beside it and renamed once whole: a picture cut short (a full disk, which the PNG
    // writer does not always notice) never stands under the name, and nothing sees it half made.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
        !file.commit())
        return QCoreApplication::translate("efir", "Не удалось сохранить снимок: %1").arg(path);
    return path;
}

QString picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

}  // namespace efir
