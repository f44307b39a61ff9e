#ifndef MXFIXEDCHILDFRAME_P_H
#define MXFIXEDCHILDFRAME_P_H

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class MXDocViewScene;
class MXDocument;
class MXDocWatermarkManager;
class MXPanel;
class MXRibbonBar;
class QIODevice;

class MXFixedChildFramePrivate
{
public:
    // The document's watermark manager, when there is a document and a view
    // to repaint; null otherwise.
    MXDocWatermarkManager *watermarksForView() const;
    // Repaints a page (-1: all) and lets the navigation panel show it.
    void repaint(int page, bool refreshPanel);

    // The watch that gives the focus back to the view (see the
    // constructor); ended first when the window goes.
    QMetaObject::Connection focusWatch;
    bool docChanged = false;
    bool savingAs = false;
    bool saveRight = true;
    bool printRight = true;
    bool loading = false;
    // Owned by the registry (or by whoever handed it to loadCloudFile).
    QPointer<MXDocument> doc;
    QPointer<MXDocViewScene> view;
    QPointer<MXPanel> naviPanel;
    QPointer<MXRibbonBar> ribbonBar;
    QString saveUrl;
};

// Pictures handed to a frame from outside (trace watermarks, bar codes)
// are read within fixed bounds: a file or data of at most 8 MiB and at most
// 10,000 pixels a side, the size read before any pixel is decoded.
namespace MXFramePicture {
constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
constexpr int kMaxSide = 10000;

// A regular file within the bounds, format from its contents; a null
// picture and the reason otherwise.
QImage loadFile(const QString &path, QString *why);
// Encoded picture data within the bounds, format from the data.
QImage loadData(const QByteArray &data, QString *why);
} // namespace MXFramePicture

#endif // MXFIXEDCHILDFRAME_P_H
