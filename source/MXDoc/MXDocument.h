#ifndef MXDOCUMENT_H
#define MXDOCUMENT_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <utility>

class MXDocumentPrivate;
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
class QTemporaryFile;

// One open document as the suite sees it.  The registry (MXDocManager)
// creates and owns every document; open() picks the implementation for the
// document's kind, and nearly everything else forwards to it.  Without an
// implementation every operation gives a fixed neutral answer.
//
// Kinds, as fileFormat() and checkFileFormat() give them: 0 OFD, 1 PDF,
// 2 PNG, 3 JPG, 4 BMP, 5 anything else.
class MXDOC_EXPORT MXDocument : public QObject
{
    Q_OBJECT
public:
    explicit MXDocument(QObject *parent = nullptr);
    ~MXDocument() override;

    bool open(QString path);
    int checkFileFormat(QString name, bool fromServer);
    void close();
    void clear();

    // The local file that a path or "file:" URL names, query items removed
    // and made absolute; the empty text for a web address or another scheme.
    static QString toLocalFilePath(const QString &path);
    // Most pixels of a picture decoded whole, the engine's bound for the
    // pictures of a page and for seal pictures: a picture whose header
    // declares more is refused before it is decoded (a PNG of a few KB may
    // declare 20000 x 20000 pixels, 1.6 GB once decoded).
    static qint64 maxPicturePixels();

    // How a save treats an existing target.  A read-only file is refused
    // (saveError() says so) unless OverwriteReadOnly, which a caller gives
    // after its user agreed; the file keeps its read-only mode.
    enum SaveOption { NoSaveOption = 0, OverwriteReadOnly = 0x1 };

    // False while the document is named by a web address: it has no local
    // file to write (see saveWebDocument).
    bool save(int options = NoSaveOption);
    // Saves under a local name, or, for a web address, uploads the current
    // state there (a private copy, gone after the upload); the outcome of an
    // upload comes later as uploadURLFinished() or uploadURLError().
    bool saveAs(const QString &name, int options = NoSaveOption);
    // Why the last save or saveAs was refused or failed, in words for the
    // user (the engine's, which name the file); empty after a success or
    // when no reason is known.
    QString saveError() const;
    // Why a web document could not be opened or loaded, in words for the
    // user, when its bytes tell (neither an OFD nor a PDF document); empty
    // otherwise.
    QString loadError() const;
    // Whether a path or "file:" URL names an existing file that is
    // read-only for us (for our own file: its owner's write bit is off).
    static bool isReadOnlyFile(const QString &name);
    // Saving a document that came from a web address: it is saved as
    // `localPath` (and bound to that file, as saveAs does), then that file
    // is uploaded to the address it came from (without "docIndex" and
    // "docVersion").  True when the local save succeeded and the upload
    // started; its outcome comes as above.  False for any other document.
    bool saveWebDocument(const QString &localPath);

    QString fileName();
    QString originFileName();
    QString cloudFileName();
    int fileFormat();
    bool isDocModifyed();
    bool isUrl();
    bool isDownloadCloudFileFinished();

    void setDocumentReadOnly(bool readOnly);
    QSize getPageSize(int page);
    QRect getPageBox(int page, enBoxType box);
    QSize getDocPhysicalSize();
    QImage *getPageImage(int page, QRectF area);
    // The area (page pixels) of a page rendered at `zoom` and `rotate`
    // degrees, with running watermarks and hidden pages as on screen: a new
    // picture the caller deletes, or null.  Safe to call from any thread
    // that holds the document (MXDocumentRef); null once it was let go.
    QImage *renderPageArea(int page, QRectF area, float zoom, int rotate);
    // Why the page could not be loaded (the engine's words); empty when it
    // loaded or has not been asked for.  A failed page is not tried again
    // on its own: only after retryFailedPages() or an insertion, deletion
    // or move of pages.  Safe to call from any thread.
    QString pageLoadError(int page);
    void retryFailedPages();
    QImage *getThumbnail(int page, float scale);
    QImage *printPage(int page, const stPrintParam &param);
    // The same pictures, and *partly set to what the engine left out of the
    // page when it drew it only in part (over one of its drawing budgets,
    // or content it could not read), else emptied.  Safe from any thread.
    QImage *getThumbnail(int page, float scale, QString *partly);
    QImage *printPage(int page, const stPrintParam &param, QString *partly);
    QImage *renderPageArea(int page, QRectF area, float zoom, int rotate, QString *partly);
    // Whether the last of the calls above that tells *partly, made on this
    // thread, was stopped by abortDrawing() before its picture was done: it
    // then answered null, though the page itself can be drawn.
    static bool wasDrawingStopped();
    // Stops the drawings of this document under way on other threads (a
    // block of the page view, a thumbnail, a print, a picture export) at
    // their next check, instead of waiting for their time to run out:
    // what a window that goes away, or a job that is stopped, calls before
    // it waits for its worker.  Their calls answer null (never a picture of
    // part of the page); the call being made when the drawing is asked to
    // stop is finished first.  Made without the engine lock, which the
    // worker holds; call it on the document's own thread, or while that
    // thread keeps the document open.  A job names the thread it draws on
    // (QThread::currentThreadId() there): only that drawing ends, not the
    // page view's or a print's of the same document.
    void abortDrawing(Qt::HANDLE thread = nullptr);
    float getScale();
    int getRotate();
    void setScale(float scale);
    void setRotate(int rotate);
    int docCount();
    bool switchDoc(int index);
    QStringList versionList(int index);
    int defaultVersion(int index);
    QVariant getDocProperty(QString name, int index = 0);
    void setDocProperty(QString name, QVariant value, int index = 0);
    QString getDocumentMetaData(const QString &name);
    void getDocumentMetaDataByIndex(int index, QString &name, QString &value);
    void setDocumentMetaData(const QString &name, const QString &value);
    void deleteDocumentMetaDataByIndex(int index);
    void deleteDocumentMateData(const QString &name);
    int getDocumentMetaDataCount();
    QList<MXFontInfo> getFontInfo();
    virtual int getBackgroundTemplateCount();
    virtual int getForegroundTemplateCount();
    // Shows (visible) or hides template `index` of the background list
    // (background) or of the foreground list, as the last count call of
    // that list numbered them; false for an index outside that list.  A
    // display state: the document is not changed.
    virtual bool setTemplateVisible(int index, bool visible, bool background);
    virtual bool getBodyVisible(int page);
    virtual void setBodyVisible(int page, bool visible);
    float pxConvertToMM(float px);
    float mmConvertToPx(float mm);
    int getDocPageMode();
    int getDocPageLayout();
    int getDocTabDisplay();
    bool docHideToolbar();
    bool docHideMenubar();
    bool docHideWindowUI();
    int getDocZoomMode();
    float getDocZoom();
    // Which of the preferences above the document states itself, rather
    // than answering the defaults for: StatedPreference bits.
    enum StatedPreference { StatesPageMode = 1, StatesPageLayout = 2, StatesZoomMode = 4 };
    int docStatedPreferences();
    int addFontResource(QString name, const char *data, int length);
    // Writes the pages that the page-range text names (as parsePageDesc
    // reads it, "1-N" for all) to a new PDF file, edits not yet saved
    // included; false when the text names no page or nothing could be
    // written.
    bool exportToFile(QString file, QString pages);
    // The same, telling progress of each page written; a false answer
    // stops it and leaves no file (an older one keeps its bytes).  Safe
    // on a worker thread: every engine call takes the document's lock.
    bool exportToFile(QString file, QString pages, const MXDocProgress &progress);
    // Why the last exportToFile failed, in the engine's words (the file,
    // and the page where one is at fault); empty after a success or when
    // no reason is known.
    QString exportError() const;
    int getPageCount();
    void changeDocStatus(bool modified);

    // The pages that a page-range text names: "all", "odd", "even" (exactly
    // one of these words), or a list of numbers and ranges such as
    // "1,3,5-7".  Distinct pages in the order first named; empty without an
    // implementation.
    QVector<int> parsePageDesc(QString desc);
    // The pages of a document of `pageCount` pages that a page text names
    // as the insertion of a file's pages reads it: "*" for every page, else
    // a list such as "1,3,5-7" (no words).  Distinct pages in the order
    // first named; empty when it names none.
    static QVector<int> listedPages(const QString &desc, int pageCount);
    // Hides (visible false) or shows again the pages of a list such as
    // "2,4-5"; hidden pages render and print as a white page with `text`,
    // which becomes the text of every hidden page.  False without an
    // implementation or without pages.
    bool visiblePages(QString pages, bool visible, QString text);

    // Page edits, pages counted from 1.  Each forwards to the implementation
    // and, when that reports success, announces the edit with
    // removePageFinished(page), insertPageFinished(position) or
    // movePageFinished(from, to); a refused edit (a number out of range, a
    // missing file, another kind of file) returns false and sends nothing.
    // An inserted page gets the number `position`; a file's pages are those
    // its range text names ("*" for all, else a list such as "2-3"), and
    // `size` is not used for them.  The caller marks the document modified.
    bool deletePage(int page);
    bool insertPage(int position, QSizeF size);
    bool insertPage(int position, QString file, QString pages, QSizeF size);
    // Why the last insertion of a file's pages was refused, in words for the
    // user (the file's pages would make the document too large); empty after
    // a success or when the reason is nothing the user can act on.
    QString insertError() const;
    bool movePage(int from, int to);

    MXDocOutlineManager *getOutlineManager();
    MXDocCustomTagManager *getCustomTagManager();
    MXDocBookmarkManager *getBookMarkManager();
    MXDocSignatureManager *getSignatureManager();
    MXDocTextManager *getTextManager();
    MXDocWatermarkManager *getWatermarkManager();
    MXDocAnnotManager *getAnnotManager();
    MXDocFormManager *getFormManager();
    MXDocAttachedManager *getAttachedManager();
    MXDocActionManager *getActionManager();

    // The implementation, for the feature managers of this library.
    MXDocumentPrivate *documentPrivate() const { return d_ptr; }

    // The document's engine lock.  One engine document serves one thread at
    // a time: every engine call on this document, from any thread, is made
    // holding this lock (take it with MXDocEngineLocker).  It is recursive,
    // so a holder may call the document's own operations, which take it too.
    // Lives as long as the document object, across close() and open().
    QRecursiveMutex *engineMutex() const { return &m_engineMutex; }

    // The owner lets the document go (its window closed, the registry
    // forgot it).  Whoever draws, prints or exports with it on another
    // thread is asked to stop, and it is closed and deleted once no worker
    // holds it (MXDocumentRef): at once when none does, else after the last
    // one let it go, on this object's thread.  Nothing waits for a worker
    // here, whatever call it is in.  From now on it draws nothing more: the
    // picture calls answer null as for a drawing stopped.
    // True when it ended at once (closed; deleted later, or now by the
    // caller), false while a worker still holds it.
    bool letGo();
    bool isLetGo() const { return m_letGo.load(std::memory_order_acquire); }

    // Test-only entry: makes `impl`, an implementation written by a test in
    // place of an engine-backed kind, this document's implementation, as a
    // successful open() would.  The document owns it from now on.
    void adoptImplementationForTest(MXDocumentPrivate *impl);

signals:
    // Emitted first by letGo() or close() and before the implementation is
    // dropped (clear(), a new open(), destruction), while the document
    // still works: whoever renders on other threads asks them to stop here,
    // and lets them go (they hold the document, MXDocumentRef).
    void aboutToClose();
    void openCloudFileFinished();
    void downloadCloudFileFinished();
    void scaleChanged(float scale);
    void rotateChanged(int rotate);
    // A page was loaded into the engine for the first time (also on any
    // thread that rendered it); always delivered later, on this object's
    // thread, never from inside the call that loaded the page.
    void pageLoaded(int pageNo);
    // A page could not be loaded (pageLoadError() says why); delivered as
    // pageLoaded is, once per failure.
    void pageFailed(int pageNo);
    void docModifyed(bool changed);
    void openURLError();
    void uploadURLError();
    void uploadURLFinished();
    void rename();
    void removePageFinished(int pageNo);
    void insertPageFinished(int pageNo);
    void movePageFinished(int from, int to);

private slots:
    bool urlAppendData(QByteArray data);
    bool urlDownloadFinished();

private:
    friend class MXDocumentRef;
    void keep();
    void unkeep();
    // Closes and deletes a document let go once no worker holds it;
    // whether it did.
    bool endWhenFree();
    bool refusedOnceLetGo() const;

    bool refusesSaveAsTarget(const QString &name);
    // Refuses a read-only target unless the options allow it, noting why.
    bool refusesReadOnlyTarget(const QString &name, int options);
    // The remote road of open(): download, kind from the server's name,
    // and the wiring of the download to the implementation.
    bool openFromWeb(const QString &path);
    // Ends the load of a web document for good (a failure): the download
    // goes, one openURLError() is emitted.
    void failWebLoad();
    // Keeps the first bytes of a web document, and on a failure notes in
    // loadError() when they are neither an OFD nor a PDF document.
    void keepWebHead(const QByteArray &data);
    void noteWebFailure();

    MXDocumentPrivate *d_ptr = nullptr;
    mutable QRecursiveMutex m_engineMutex;
    // The workers' references, and the end of a document let go, under
    // m_holdLock.
    QMutex m_holdLock;
    QWaitCondition m_freed;
    int m_holders = 0;
    bool m_ending = false;
    bool m_closeAnnounced = false;
    std::atomic<bool> m_letGo{false};
    QString m_saveError;
    QByteArray m_webHead;
    QString m_loadError;
    Q_DECLARE_PRIVATE(MXDocument)
    Q_DISABLE_COPY(MXDocument)
};

// A worker's own reference to a document.  While one is held the
// document stays open and its object alive, even after its window closed
// and the registry let it go (MXDocument::letGo): the worker ends its call
// in its own time, and the last reference let go closes the document.
// Copy it into whatever the worker keeps; any thread may drop one.
class MXDOC_EXPORT MXDocumentRef
{
public:
    MXDocumentRef() = default;
    explicit MXDocumentRef(MXDocument *doc) : m_doc(doc)
    {
        if (m_doc)
            m_doc->keep();
    }
    MXDocumentRef(const MXDocumentRef &other) : MXDocumentRef(other.m_doc) {}
    MXDocumentRef(MXDocumentRef &&other) noexcept : m_doc(other.m_doc) { other.m_doc = nullptr; }
    MXDocumentRef &operator=(MXDocumentRef other) noexcept
    {
        std::swap(m_doc, other.m_doc);
        return *this;
    }
    ~MXDocumentRef() { reset(); }

    void reset()
    {
        if (MXDocument *doc = m_doc) {
            m_doc = nullptr;
            doc->unkeep();
        }
    }
    MXDocument *get() const { return m_doc; }
    MXDocument *operator->() const { return m_doc; }
    explicit operator bool() const { return m_doc != nullptr; }

private:
    MXDocument *m_doc = nullptr;
};

// Threads of the program's own that nobody waits for: a window that goes
// away asks its worker to stop and lets it go.  The program's end does not
// wait for the ones still running either (they only read, or write under
// temporary names that a stop leaves unused).
namespace MXDocWorkers {
// How many such workers are still at work.
MXDOC_EXPORT int busy();
// Marks the calling thread at work for its lifetime.
class MXDOC_EXPORT Busy
{
public:
    Busy();
    ~Busy();
    Q_DISABLE_COPY(Busy)
};
// Lets a thread go: it is deleted once it has finished (on its object's
// thread, by the event loop), and nothing waits for it.
MXDOC_EXPORT void letGo(QThread *thread);
// The program's end, once its window is gone (every tab closed, every save
// written): when workers are still at work, inside calls that may outlast
// any stop request, the process ends here with `code` rather than wait for
// them (the toolkit's end would, for its thread pool's); else it returns.
MXDOC_EXPORT void endProcessIfBusy(int code);
// What a worker's job has on disk until it comes back: a private copy of
// the document that it reads, files it writes under temporary names.  The
// worker removes them as it comes back; a process that ends under it
// (endProcessIfBusy) removes them instead, since it never will.  Kept
// while the object lives, and made on the worker's thread.
class MXDOC_EXPORT LeftOnDisk
{
public:
    LeftOnDisk();
    ~LeftOnDisk();
    Q_DISABLE_COPY(LeftOnDisk)
    // Opens `file`, which makes it, and keeps its name: the process's end
    // never falls between the two.
    bool open(QTemporaryFile &file);
    // The temporary files the engine writes for `target` (its saves' and
    // conversions' names, beside the file they are renamed over).
    void keepEngineTemporariesFor(const QString &target);

private:
    friend void endProcessIfBusy(int code);
    // Removes what every object still keeps, and keeps anything new from
    // being made (its open() waits for the process's end).
    static void removeAllForTheEnd();
};
} // namespace MXDocWorkers

// The thread a job draws a document on, so that stopping the job ends that
// drawing alone (MXDocument::abortDrawing), not a page view's or a print's
// of the same document.  The job's thread names itself before it draws.
class MXDrawingThread
{
public:
    void enter() { m_handle.storeRelease(QThread::currentThreadId()); }
    // Stops the drawing of `document` under way on the thread, if the job
    // has begun: one not yet begun has no drawing to stop.
    void abortDrawingOf(MXDocument *document) const
    {
        if (Qt::HANDLE handle = m_handle.loadAcquire(); handle && document)
            document->abortDrawing(handle);
    }

private:
    QAtomicPointer<void> m_handle;
};

#endif // MXDOCUMENT_H
