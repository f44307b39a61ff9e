#ifndef MXDOCMANAGER_H
#define MXDOCMANAGER_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class MXDocument;

// A stop that another thread may ask of the conversions given it (a batch
// its user stops): each ends between pages, and the page being drawn ends
// at its next check, as a window's drawing does when stopped.  Once asked
// it stays asked.
class MXDOC_EXPORT MXConversionStop
{
public:
    MXConversionStop();
    ~MXConversionStop();
    MXConversionStop(const MXConversionStop &) = delete;
    MXConversionStop &operator=(const MXConversionStop &) = delete;

    // Any thread.
    void request();
    bool isRequested() const;

private:
    friend class MXDocManager;
    struct Private;
    std::unique_ptr<Private> d;
};

// The process-wide registry of open documents, keyed by the text exactly as
// it was given to open().  It owns every document it creates; a document it
// gives up (closed, or failed to open) is deleted once control returns to
// the event loop.  Creating the registry starts the document engine.
class MXDOC_EXPORT MXDocManager : public QObject
{
    Q_OBJECT
public:
    static MXDocManager *instance();

    explicit MXDocManager(QObject *parent = nullptr);
    ~MXDocManager() override;

    MXDocument *open(QString path);
    // Starts opening the local OFD or PDF file at `path` on a thread of its
    // own, and drawing its first page there once it is open (the page's
    // content is read then, and the page view's first render only paints
    // it).  The next open(path) of that very text takes the document, or
    // its failure and openError(), as if it had opened the file itself; it
    // waits for the open, never for the page.  Anything else (an address,
    // a picture, a file that is not there, a second call) leaves open() as
    // it is.  The program calls it at start for its first path, once it
    // knows that it keeps its paths instead of handing them over.
    void openAhead(const QString &path);
    // Tests only: called on the thread of openAhead() with its open
    // document, once open() may take it and before the first page is
    // drawn there.
    static void setBeforeFirstPageAhead(std::function<void(MXDocument *doc)> hook);
    // Why the last open() that failed failed, in words for the user; empty
    // when it did not or when no reason is known (MXDocument::loadError).
    QString openError() const;
    MXDocument *getDoc(QString path);
    void close(QString path);
    // Every registered document, in key order.
    QList<MXDocument *> documents() const { return m_documents.values(); }

    QString getVersion();
    static bool converToOFD(QString srcFile, QString dstFile);
    static bool isTemplateDoc(QString path);
    // Converts an OFD file to a new PDF; true on success.  Needs no open
    // document and takes no lock: a batch worker calls it.  The progress
    // form reports each page written and stops (false, no target written,
    // an older one kept) when progress answers false.
    static bool OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution);
    static bool OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution,
        const MXDocProgress &progress);
    // The same, ending also when `stop` is asked (no target written, an
    // older one kept).
    static bool OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution,
        const MXDocProgress &progress, MXConversionStop *stop);
    // The pages that the calling thread's last OFD2PDF wrote only in part
    // (over a drawing budget, or with content that cannot be read), 1-based
    // in the order written, each with what it left out; empty when every
    // page was written whole or the conversion failed.
    static QList<QPair<int, QString>> partlyWrittenPages();
    // Whether the file's document allows export ("PermsExport"); false
    // when it cannot be opened.  Opens a document of its own: safe on a
    // worker.
    static bool exportAllowed(QString path);
    // The signatures of the file (seals and digital signatures); 0 when it
    // has none or cannot be opened.  Opens a document of its own.
    static int signatureCount(QString path);

private slots:
    void rename();

private:
    struct Ahead;
    // The document openAhead() opened for path, or its failure; `taken` is
    // false when there is none for that text and open() must open it.
    MXDocument *takeAhead(const QString &path, bool *taken);
    // Forgets the thread of openAhead() without waiting for it (it may
    // still be drawing the first page of a taken document, which it holds).
    void finishAhead();

    static MXDocManager *m_docManager;
    std::shared_ptr<Ahead> m_ahead;
    QMap<QString, MXDocument *> m_documents;
    // Texts whose open() is still running (a web document waiting for its
    // server's first answer).
    QSet<QString> m_opening;
    QString m_openError;
};

#endif // MXDOCMANAGER_H
