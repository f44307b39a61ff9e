#ifndef IMAGECHILDFRAME_H
#define IMAGECHILDFRAME_H

#include "MXChildFrame.h"
#include "MXFrame_global.h"

#include <QPointer>
#include <QString>

class ImageViewScene;
class MXDocument;
class MXFrame;

// The tab window of one picture (JPG, PNG or BMP): the picture in a
// zoomable scrolling view, without ribbon or page view.  It is no document
// window: the frame's active document is null while it is current.
//
// The window gives its document back to the registry when it goes, so the
// same picture can be opened again afterwards.
class MXFRAME_EXPORT ImageChildFrame : public MXChildFrame
{
    Q_OBJECT
public:
    ImageChildFrame(MXFrame *frame, bool myCloudFile);
    ~ImageChildFrame() override;

    // The document's file name; the server's file name for a picture from
    // the web; empty without a document.
    QString currentFile() override;
    // Opens the path (without query items) through the registry and shows
    // the picture.  False when the registry cannot open it.
    bool loadFile(QString path);
    // Adopts a document the caller opened; a download still running shows
    // its picture when it ends.
    bool loadCloudFile(MXDocument *document);

    MXDocument *document() const;
    ImageViewScene *view() const;

private slots:
    void onDocLoadFinished();
    // "文件下载失败", then the path leaves the recent-file list and the
    // window's tab is removed (the window is deleted later, not here).
    void onDownloadError();

private:
    QPointer<MXDocument> m_doc;
    ImageViewScene *m_view = nullptr;
    MXFrame *m_frame = nullptr;
};

#endif // IMAGECHILDFRAME_H
