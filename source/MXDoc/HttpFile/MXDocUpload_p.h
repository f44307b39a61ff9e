#ifndef MXDOCUPLOAD_P_H
#define MXDOCUPLOAD_P_H

#include <QObject>
#include <QPointer>
#include <QString>

class MXDocument;
class MXHttpFile;
class QTemporaryDir;

// One upload of a document's file to a web address.  Its outcome is told
// by the document's uploadURLFinished() or uploadURLError(); then the
// upload goes, together with the private folder of the temporary copy it
// was given, if any.  A child of the document: closing the program or the
// document mid-upload ends it and removes the copy.
class MXDocUpload : public QObject
{
    Q_OBJECT
public:
    // Takes the folder (may be null) and removes it when done.
    MXDocUpload(MXDocument *doc, QTemporaryDir *copyFolder);
    ~MXDocUpload() override;

    // Starts the upload; false when it could not start (nothing is told
    // then, and this object is already on its way out).
    bool start(const QString &localFile, const QString &address);

private:
    void finish(bool succeeded);

    QPointer<MXDocument> m_doc;
    MXHttpFile *m_transfer;
    QTemporaryDir *m_copyFolder;
    bool m_told = false;
    bool m_starting = false;
};

#endif // MXDOCUPLOAD_P_H
