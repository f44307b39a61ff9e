#include "MXPicture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <iterator>

QImage MXUtil_readImage(const QString &path, const QByteArray &format)
{
    // A folder (a control that names no picture) or a missing file: the
    // usual reader would ask every plugin about it first.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QByteArray kind = format.toLower();
    if (kind.isEmpty()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot > slash + 1)
            kind = path.mid(dot + 1).toLower().toLatin1();
    }
    static const QByteArray builtIn[] = {"png", "bmp", "ppm", "pgm", "pbm", "xbm", "xpm"};
    if (std::find(std::begin(builtIn), std::end(builtIn), kind) != std::end(builtIn)) {
        QImageReader reader(path, kind);
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
        if (reader.error() == QImageReader::FileNotFoundError)
            return QImage();
    }
    return QImageReader(path).read();
}

QIcon MXUtil_loadIcon(const QString &path, const QByteArray &format)
{
    if (path.isEmpty())
        return QIcon();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app && app->devicePixelRatio() > 1.0)
        return QIcon(path);
    const QImage image = MXUtil_readImage(path, format);
    QIcon icon;
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
