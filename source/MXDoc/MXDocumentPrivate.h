#ifndef MXDOCUMENTPRIVATE_H
#define MXDOCUMENTPRIVATE_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class MXDocument;
class MXDocOutlineManager;
class MXDocCustomTagManager;
class MXDocBookmarkManager;
class MXDocSignatureManager;
class MXDocTextManager;
class MXDocWatermarkManager;
class MXDocAnnotManager;
class MXDocFormManager;
class MXDocAttachedManager;
class MXDocActionManager;
class MXHttpFile;

// The implementation behind one MXDocument, one class per document kind.
// It holds what every kind shares and declares what a kind must or may do;
// the facade forwards nearly every call here.  Not a Qt object: signals are
// raised on the owning document.
class MXDOC_EXPORT MXDocumentPrivate
{
public:
    explicit MXDocumentPrivate(MXDocument *doc);
    virtual ~MXDocumentPrivate();

    virtual int fileFormat();
    virtual bool open(QString path, bool isUrl) = 0;
    virtual void close() = 0;
    virtual bool save() = 0;
    virtual bool saveAs(const QString &path) = 0;
    virtual QSize getPageSize(int page) = 0;
    virtual QRect getPageBox(int page, enBoxType box) = 0;
    virtual QSize getDocPhysicalSize() = 0;
    virtual QImage *getPageImage(int page, QRectF area) = 0;
    // The area of a page at a zoom and rotation of the caller's choosing,
    // as getPageImage draws it.  Called from render threads: an override
    // takes the engine lock for everything it reads.  Null by default.
    virtual QImage *renderPageArea(int page, QRectF area, float zoom, int rotate);
    // Why a page could not be loaded (see MXDocument::pageLoadError); empty
    // by default.  Safe from any thread.
    virtual QString pageLoadError(int page);
    // Failed pages are tried again on their next request.
    virtual void retryFailedPages();
    virtual QImage *getThumbnail(int page, float scale) = 0;
    virtual QImage *printPage(long page, const stPrintParam &param) = 0;
    // What the engine left out of the last picture of a page the calling
    // thread drew (thumbnail, print or screen picture): a kind that draws
    // through the engine notes it under its lock, the facade reads it right
    // after the call.  Per thread, since render threads share a document.
    static void noteDrawnInPart(const QString &missing);
    static QString drawnInPart();
    // Whether that picture was stopped by abortDrawing() before it was
    // done: a kind then gives no picture, since it is not the page.
    static bool drawingStopped();
    // Stops the drawings of this document under way on other threads at
    // their next check, or only the one on `thread` when named (see
    // MXDocument::abortDrawing).  Called without the engine lock: an
    // override makes only the one engine call allowed so.  Nothing by
    // default.
    virtual void abortDrawing(Qt::HANDLE thread = nullptr);
    // A print's end on the calling thread (see MXDocument::endPrint); a
    // kind that keeps nothing between tiles does nothing.
    virtual void endPrint() {}
    virtual void setScale(float scale) = 0;
    virtual void setRotate(int rotate) = 0;
    virtual int docCount();
    virtual bool switchDoc(int index);
    virtual QStringList versionList(int index);
    virtual int defaultVersion(int index);
    virtual QVariant getDocProperty(QString name, int index) = 0;
    virtual void setDocProperty(QString name, QVariant value, int index) = 0;
    virtual QString getDocumentMetaData(const QString &name) = 0;
    virtual void getDocumentMetaDataByIndex(int index, QString &name, QString &value) = 0;
    virtual void setDocumentMetaData(const QString &name, const QString &value) = 0;
    virtual void deleteDocumentMetaDataByIndex(int index) = 0;
    virtual void deleteDocumentMateData(const QString &name) = 0;
    virtual int getDocumentMetaDataCount() = 0;
    virtual float pxConvertToMM(float px) = 0;
    virtual float mmConvertToPx(float mm) = 0;
    virtual QList<MXFontInfo> getFontInfo() = 0;
    virtual int getBackgroundTemplateCount() = 0;
    virtual int getForegroundTemplateCount() = 0;
    // Shows or hides template `index` of the background (or foreground)
    // list that the last count call of that list gave.
    virtual bool setTemplateVisible(int index, bool visible, bool background) = 0;
    virtual bool getBodyVisible(int page) = 0;
    virtual void setBodyVisible(int page, bool visible) = 0;
    virtual int getDocPageMode() = 0;
    virtual int getDocPageLayout() = 0;
    virtual int getDocTabDisplay() = 0;
    virtual bool docHideToolbar() = 0;
    virtual bool docHideMenubar() = 0;
    virtual bool docHideWindowUI() = 0;
    virtual int getDocZoomMode() = 0;
    virtual float getDocZoom() = 0;
    // MXDocument::StatedPreference bits; none by default.
    virtual int docStatedPreferences();
    virtual bool deletePage(int page);
    virtual bool insertPage(int position, QSizeF size);
    virtual bool insertPage(int position, QString file, QString pages, QSizeF size);
    // Why the last insertion of a file's pages was refused, in words for
    // the user, when the reason is one the user can act on; else empty.
    virtual QString insertError() const;
    virtual bool movePage(int from, int to);
    virtual int addFontResource(QString name, const char *data, int length);
    virtual bool exportToFile(QString file, QString pages, const MXDocProgress &progress);
    virtual bool urlOpen();
    virtual bool urlAppendData(QByteArray &data) = 0;
    virtual bool urlDownloadFinished() = 0;

    int pageCount() const { return m_pageCount; }
    // Hides or shows the pages of a list form page-range text and makes
    // `text` the replacement text of all hidden pages; false without pages.
    bool visiblePages(QString pages, bool visible, QString text);
    // Stores the modified flag and announces it, every time.
    void changeDocStatus(bool modified);
    // Announces the first load of a page: the owner emits pageLoaded(page)
    // later on its own thread (the page may be loaded by a render thread,
    // inside the engine lock).
    void pageLoaded(int page);
    // Announces that a page could not be loaded, as pageLoaded does.
    void pageFailed(int page);
    // The owner's engine lock (MXDocument::engineMutex).
    QRecursiveMutex *engineMutex() const;
    // Ends the download that feeds a web document, if one still runs: no
    // more of its signals reach the document, and it goes.
    void releaseTransfer();

    MXDocument *m_doc;
    // Managers are Qt children of the document; a guarded pointer notices
    // when one is deleted by someone else before the implementation goes.
    QPointer<MXDocOutlineManager> m_outlineManager;
    QPointer<MXDocCustomTagManager> m_customTagManager;
    QPointer<MXDocBookmarkManager> m_bookmarkManager;
    QPointer<MXDocSignatureManager> m_signatureManager;
    QPointer<MXDocTextManager> m_textManager;
    QPointer<MXDocWatermarkManager> m_watermarkManager;
    QPointer<MXDocAnnotManager> m_annotManager;
    QPointer<MXDocFormManager> m_formManager;
    QPointer<MXDocAttachedManager> m_attachedManager;
    QPointer<MXDocActionManager> m_actionManager;
    float m_scale = 1.0f;
    int m_rotate = 0;
    int m_pageCount = 0;
    bool m_readOnly = false;
    bool m_modified = false;
    // Counts the document's changes (each edit, save or page move), read
    // by a printing thread: a page printed in tiles is read again when it
    // changed between them.
    QAtomicInt m_changes;
    bool m_isUrl = false;
    bool m_downloadFinished = false;
    QString m_fileName;
    QString m_cloudFileName;
    QString m_originFileName;
    QString m_prohibitText;
    QVector<int> m_hiddenPages;
    // The local file behind m_fileName (a "file:" URL or a relative path
    // resolved, query items removed); empty for a web address.
    QString m_localPath;
    // MXDocument::SaveOption bits of the save that runs (none otherwise).
    int m_saveOptions = 0;
    // The engine's reason for the last save, save-as or export that failed
    // (it names the file, and the page where one is at fault); cleared
    // when one starts.  Read by the thread that ran it, or after it.
    QString m_saveFailure;
    QString m_exportFailure;
    // Why the last open failed, as the user reads it; empty when unknown.
    QString m_openFailure;
    // The download of a web document while it runs; it goes with this
    // object, with close() and at every end of the load.
    QPointer<MXHttpFile> m_transfer;
    // The load of a web document has ended (completed, failed or refused):
    // pieces and ends that still come are ignored.
    bool m_urlLoadEnded = false;

private:
    Q_DISABLE_COPY(MXDocumentPrivate)
};

#endif // MXDOCUMENTPRIVATE_H
