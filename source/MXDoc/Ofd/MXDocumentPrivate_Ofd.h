#ifndef MXDOCUMENTPRIVATE_OFD_H
#define MXDOCUMENTPRIVATE_OFD_H

#include "MXDocumentPrivate.h"

#include <QAtomicPointer>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTransform>
#include <QVector>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QPair>
#include <QString>

typedef struct zel_document_s zel_document_s;
typedef struct fz_page_s fz_page_s;
typedef struct zel_drawing_s zel_drawing;
struct zel_pixmap;

// OFD documents (and, through MXDocumentPrivate_Pdf, PDF documents) over
// the engine.  Every engine call on the document is made holding the
// document's engine lock (m_mutex), so pages may be rendered on another
// thread while the GUI thread asks for sizes, prints or saves.
class MXDOC_EXPORT MXDocumentPrivate_Ofd : public MXDocumentPrivate
{
public:
    explicit MXDocumentPrivate_Ofd(MXDocument *owner);
    ~MXDocumentPrivate_Ofd() override;

    int fileFormat() override;
    bool open(QString path, bool isUrl) override;
    void close() override;
    bool save() override;
    bool saveAs(const QString &name) override;
    // The engine's flags for the options of the save that runs.
    int engineSaveFlags() const;
    bool exportToFile(QString file, QString pages, const MXDocProgress &progress) override;
    QSize getPageSize(int page) override;
    QRect getPageBox(int page, enBoxType box) override;
    QSize getDocPhysicalSize() override;
    QImage *getPageImage(int page, QRectF area) override;
    QImage *renderPageArea(int page, QRectF area, float zoom, int rotate) override;
    QString pageLoadError(int page) override;
    void retryFailedPages() override;
    QImage *getThumbnail(int page, float scale) override;
    QImage *printPage(long page, const stPrintParam &param) override;
    void abortDrawing(Qt::HANDLE thread = nullptr) override;
    void endPrint() override;
    void setScale(float scale) override;
    void setRotate(int rotate) override;
    // Sub-documents of an OFD package (a PDF is one document).  Switching
    // makes another document the one shown: the page count, sizes, cached
    // pages and hidden pages are those of that document afterwards.
    int docCount() override;
    bool switchDoc(int index) override;
    QStringList versionList(int index) override;
    int defaultVersion(int index) override;
    // Properties and metadata by name (MXDocumentPrivate_OfdProperties.cpp):
    // every read asks the engine (the permissions are kept, see
    // SettledAnswers), every write goes to the engine document
    // at once and marks the document modified; the file changes with the
    // next save.
    QVariant getDocProperty(QString name, int index) override;
    void setDocProperty(QString name, QVariant value, int index) override;
    QString getDocumentMetaData(const QString &name) override;
    void getDocumentMetaDataByIndex(int index, QString &name, QString &value) override;
    void setDocumentMetaData(const QString &name, const QString &value) override;
    void deleteDocumentMetaDataByIndex(int index) override;
    void deleteDocumentMateData(const QString &name) override;
    int getDocumentMetaDataCount() override;
    float pxConvertToMM(float px) override;
    float mmConvertToPx(float mm) override;
    QList<MXFontInfo> getFontInfo() override;
    int getBackgroundTemplateCount() override;
    int getForegroundTemplateCount() override;
    bool setTemplateVisible(int index, bool visible, bool background) override;
    bool getBodyVisible(int page) override;
    void setBodyVisible(int page, bool visible) override;
    int getDocPageMode() override;
    int getDocPageLayout() override;
    int getDocTabDisplay() override;
    bool docHideToolbar() override;
    bool docHideMenubar() override;
    bool docHideWindowUI() override;
    int getDocZoomMode() override;
    float getDocZoom() override;
    int docStatedPreferences() override;
    bool urlOpen() override;
    int addFontResource(QString name, const char *data, int length) override;
    bool urlAppendData(QByteArray &data) override;
    bool urlDownloadFinished() override;

    // Page edits in the engine, which checks the numbers and refuses what is
    // out of range.  After a success the page cache and the hidden pages
    // follow the pages to their new numbers (a deleted page's handle is
    // dropped, a deleted hidden page is no longer hidden) and the page count
    // is the engine's; after a refusal nothing has changed.
    bool deletePage(int page) override;
    bool insertPage(int position, QSizeF size) override;
    bool insertPage(int position, QString file, QString pages, QSizeF size) override;
    QString insertError() const override;
    bool movePage(int from, int to) override;

    bool loadFile(const QString &path);
    // The web branch of open(): nothing reaches the engine before the first
    // piece.
    bool loadURLFile(const QString &path);
    // Makes the engine's stream document in m_document.
    bool urlInit();
    // Save-as to a web address: the current state, written to a private
    // copy, is uploaded there; the outcome comes as the document's upload
    // signals, and the copy goes when the upload has ended.
    bool uploadCopy(const QString &address);
    // The file name the server sees: the address's last path element, else
    // the document's own name.
    QString uploadName(const QString &address);
    // The engine document; null while nothing is loaded.
    zel_document_s *document();
    // The engine page of a 1-based page, loaded on first use and kept until
    // the document closes; null when the page cannot be loaded.
    fz_page_s *getPageData(int page);
    // Whether the page is known to have no open actions (noted when the
    // page was loaded; forgotten with the sizes), and whether the document
    // is known to have none: answered without the engine lock.
    bool pageKnownWithoutOpenActions(int page) const;
    bool documentKnownWithoutOpenActions() const;
    // The common renderer of page areas and thumbnails: a new image, or null.
    QImage *getPic(int page, QRectF area, double zoom, int rotate);
    // A copy of engine pixel rows (depth = bytes per pixel, 4 or 2).
    static QImage *createImage(const uchar *data, long width, long height, long depth);
    // An opaque grey image from engine rows of grey and alpha byte pairs.
    static QImage *createGreyImage(const uchar *data, long width, long height);
    // The picture shown in place of an area of a hidden page: white, with
    // the replacement text centred on the page (turned with the page).
    QImage *drawProhibitPage(int page, float zoom, QRectF area, int rotate = 0);
    // Paints one watermark record onto a picture whose top-left corner lies
    // at `offset` on the zoomed page of `pageSize` pixels (a negative size:
    // the picture is the whole page).
    static void drawWatermark(QImage *image, const stWatermarkParam &record, float zoom, QPointF offset,
                              QSize pageSize);

protected:
    // Gives every cached page handle and every hidden page the number that
    // `renumber` maps its page to; a page mapped to 0 is gone.  Called
    // holding the engine lock.
    template <typename Renumber> void renumberPages(Renumber renumber);

    // The engine write behind a property (called holding the engine lock);
    // false when the value is malformed and nothing may be marked.
    bool writeDocProperty(const QString &name, const QVariant &value);
    bool writeCustomDatas(const QVariant &value);

    // Paints the records that name `page` onto a picture of it; positions go
    // from the zoomed page to the whole page's picture through pageToWhole,
    // and the picture's top-left pixel lies at `origin` on that.
    void drawWatermarks(QImage *image, const QList<stWatermarkParam> &records, int page, float zoom,
                        const QTransform &pageToWhole, QPointF origin, QSizeF zoomedPage);
    // Whether a watermark's page-range text names the page; each text is
    // read once for the current page count.
    bool watermarkOnPage(const QString &pages, int page);
    // Writes a log line when the engine's last picture left part of its
    // page out.
    void logIncompletePage(const char *operation);
    // Makes the pixels of a drawing begun under `locker` with the lock let
    // go, and finishes it under the lock again (logged as `operation`);
    // null when it failed or was stopped from outside.
    zel_pixmap *finishDrawing(zel_drawing *drawing, QMutexLocker &locker, const char *operation);

    // Page sizes (box 0, page pixels) already read, kept apart from the
    // engine lock: the GUI thread asks for sizes while a render thread holds
    // the lock, and must not wait for it.  Page edits forget them.
    bool knownPageSize(int page, QSize *size) const;
    void rememberPageSize(int page, QSize size);
    // Forgets the sizes and the failed pages alike.
    void forgetPageSizes();
    // Notes why `page` did not load (the engine's last error) and announces
    // it; under the engine lock.
    void rememberPageFailure(int page);
    // Box 0 of a page straight from the engine; an invalid size on failure.
    // Called holding the engine lock.
    QSize engineBoxSize(int page);

    // What the window asks of a document while its first pages render (the
    // view preferences, the permissions, whether it has open actions),
    // read when a file is opened or another of its documents is made the
    // current one, and the permissions again after each property write:
    // the answers never wait for a render.  A document streamed from the
    // web has none kept, and is asked each time.
    struct SettledAnswers
    {
        bool valid = false;
        int pageMode = 1;
        int pageLayout = 0;
        int tabDisplay = 0;
        bool hideToolbar = false;
        bool hideMenubar = false;
        bool hideWindowUI = false;
        int zoomMode = 0;
        float zoom = 1.0f;
        int stated = 0;
        int permissions[6] = {0, 0, 0, 0, 0, 0}; // the boolean permissions, in their table's order
        int print = 1;
        int printCount = -1;
        bool documentOpenActions = true;
        // What a window reads as it opens: its title and validity period,
        // and whether it is sealed (kept up to date by the signature
        // manager, whose changes it makes).
        QString title;
        QDateTime validStart;
        QDateTime validEnd;
        int signCount = 0;
    };
    // Reads them all from the engine; called holding the engine lock.
    void settleAnswers();
    // A validity bound as the engine gives it; called holding the engine lock.
    QDateTime validityBound(bool start);
    // A kept permission (or title or validity bound) by its property name;
    // false when it is not one or none are kept.
    bool keptPermission(const QString &name, QVariant *value);
public:
    // The signature count kept with the answers: false when none is kept
    // (a web document).  noteSignCount keeps a count just read under the
    // engine lock.
    bool keptSignCount(int *count) const;
    void noteSignCount(int count);
protected:
    // A kept view preference, else the engine's (`none` without a document).
    template <typename T, typename Read> T viewAnswer(T SettledAnswers::*kept, T none, Read read);

    zel_document_s *m_document = nullptr;
    // m_document for abortDrawing(), which reads it without the engine
    // lock from any thread: published once the document is open, taken
    // back before it closes.
    QAtomicPointer<zel_document_s> m_drawnDocument;
    // m_changes when the engine last read a page printed in tiles (under
    // m_mutex): a further tile goes on from that reading while it holds.
    int m_printReadAt = -1;
    // Template IDs of the last count call of each list: the engine's array
    // is only valid until its next call, so the list is kept as a copy.
    QVector<int> m_backgroundTemplates;
    QVector<int> m_foregroundTemplates;
    int urlStatus = 2;
    QMap<int, fz_page_s *> m_pageCache;
    // Pages the engine could not load, with its reason: written under both
    // locks, read under m_pageSizeMutex (painting must not wait for a
    // render).
    QHash<int, QString> m_failedPages;
    // The owner's engine lock (MXDocument::engineMutex), under this
    // implementation's historical name.
    QRecursiveMutex &m_mutex;
    mutable QMutex m_pageSizeMutex;
    QHash<int, QSize> m_pageSizes;
    QHash<int, bool> m_pageOpenActions; // page -> has any, as its load found; under m_pageSizeMutex
    SettledAnswers m_settled;             // under m_pageSizeMutex
    QSize m_physicalSize = QSize(-1, -1);
    QHash<QString, QSet<int> > m_watermarkPages;
    int m_watermarkPagesCount = -1;
    QString m_insertError; // see insertError()
};

#endif // MXDOCUMENTPRIVATE_OFD_H
