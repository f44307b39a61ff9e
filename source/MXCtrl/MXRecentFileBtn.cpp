/*
 * Paints one row by hand: the type icon at the left, and beside it the file name above the path.
 * Distances go through MXUtil_scalePixel(), and the scaled icon is kept in QPixmapCache so that
 * repaints need not load it again. The base paintEvent() is not called, so the style draws no
 * button frame or label.
 */
#include "MXRecentFileBtn.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// The theme's picture for a document type ("ofd.png"); null when the theme
// has none for this suffix.
QPixmap typeIcon(const QString &suffix, int size)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    if (!theme)
        return QPixmap();
    const QString path = theme->resource(QObject::tr("%1.png").arg(suffix));
    // Path and size are both in the key, so another theme or screen scale gets its own entry.
    const QString key = QString("MXRecentFileBtn:%1:%2").arg(path).arg(size);
    QPixmap icon;
    if (QPixmapCache::find(key, &icon))
        return icon;
    const QPixmap picture = MXUtil_loadPixmap(path);
    if (picture.isNull())
        return QPixmap();
    icon = MXUtil_scalePixmap(picture, QSize(size, size));
    QPixmapCache::insert(key, icon);
    return icon;
}

} // namespace

MXRecentFileBtn::MXRecentFileBtn(QString file, QWidget *parent)
    : QPushButton(parent)
    , m_file(file)
{
}

void MXRecentFileBtn::paintEvent(QPaintEvent *)
{
    // The path is taken apart as text, so a file since deleted still shows its name.
    const QFileInfo info(m_file);
    const int w = width();
    const int h = height();
    const int iconSize = MXUtil_scalePixel(24);
    QPainter painter(this);

    // Suffixes are looked up in lower case: "A.OFD" is an OFD document.
    const QPixmap icon = typeIcon(info.suffix().toLower(), iconSize);
    if (!icon.isNull())
        painter.drawPixmap(MXUtil_scalePixel(15), (h - iconSize) / 2, icon);

    // With unscaled pixels the text starts at 15 + 24 + 10 = 49, whether or not an icon was found.
    const int textX = MXUtil_scalePixel(15) + iconSize + MXUtil_scalePixel(10);
    const int textWidth = w - MXUtil_scalePixel(5) - textX;
    const int lineHeight = MXUtil_scalePixel(20);
    // In an unscaled row 60 high the lines start at (60 - 40) / 2 + 3 = 13 and at 33.
    const int top = (h - lineHeight - lineHeight) / 2 + MXUtil_scalePixel(3);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    QFont font = this->font();
    font.setPixelSize(MXUtil_scalePixel(13));
    painter.setFont(font);
    painter.setPen(QColor(0x29, 0x29, 0x29));
    painter.drawText(QRect(textX, top, textWidth, lineHeight), flags, info.fileName());

    font.setPixelSize(MXUtil_scalePixel(11));
    painter.setFont(font);
    painter.setPen(QColor(0xbf, 0xbf, 0xbf));
    painter.drawText(QRect(textX, top + lineHeight, textWidth, lineHeight), flags, info.filePath());
}
