#include "ui/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    if (!QDir().mkpath(folder) || !picture.save(path, "PNG"))
        return QCoreApplication::translate("efir", "Не удалось сохранить снимок: %1").arg(path);
    return path;
}

QString picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

}  // namespace efir
