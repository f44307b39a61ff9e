#ifndef MXDOCMANAGER_H
#define MXDOCMANAGER_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class MXDocument;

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
    static MXDocManager *m_docManager;
    QMap<QString, MXDocument *> m_documents;
    // Texts whose open() is still running (a web document waiting for its
    // server's first answer).
    QSet<QString> m_opening;
    QString m_openError;
};

#endif // MXDOCMANAGER_H
