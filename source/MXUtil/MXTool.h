#ifndef MXTOOL_H
#define MXTOOL_H

#include "MXUtil_global.h"

#include <QColor>
#include <QPixmap>
#include <QString>

class QWidget;

// Style sheets, colour texts and nine-patch pictures.  Static functions only.
//
// A nine-patch picture cuts a source picture into nine pieces by four insets:
// the corners keep their size, the edges stretch along one direction and the
// centre along both, so a small frame picture can dress a widget of any size.
class MXUTIL_EXPORT MXTool
{
public:
    MXTool() = delete;

    // Applies the style-sheet file at `path` to `widget`: line ends dropped,
    // "resources_path/" pointed into the current theme's folder and every
    // "MX_POINT[n]" scaled.  A missing or unreadable file changes nothing.
    static void setModelSkin(QWidget *widget, QString path);

    // The text as one hexadecimal number AARRGGBB; opaque black when it is
    // not hexadecimal.
    static QColor argbToColor(const QString &text);
    // Reads AARRGGBB as well, despite its name.
    static QColor rgbaToColor(const QString &text);
    // "aarrggbb", lower-case.
    static QString colorToArgb(const QColor &color);
    // "rgba(r,g,b,a)" with every channel 0-255, as style sheets take it.
    static QString colorToRgbA(const QColor &color);

    // Asks the desktop to open the folder that holds `path`.
    static void showInExplorer(QString path);

    // Nine-patch picture from a file; the caller owns the result.  A file
    // that cannot be loaded gives an empty canvas of the target size.
    static QPixmap *NinePatch(QString picName, int horzInset, int vertInset, int width, int height);
    // Left and right insets equal horzInset, top and bottom vertInset.
    static QPixmap NinePatch(QPixmap &source, int horzInset, int vertInset, int width, int height);
    static QPixmap NinePatch(
        QPixmap &source, int left, int top, int right, int bottom, int width, int height);
};

// A nine-patch picture of the widget's current size from the file: the first
// inset is the height of the top and bottom bands, the second the width of the
// side bands.  The caller owns the result; null without a widget.
MXUTIL_EXPORT QPixmap *MXUtil_NinePatch(
    QString &picName, int vertInset, int horzInset, QWidget *widget);

#endif // MXTOOL_H
