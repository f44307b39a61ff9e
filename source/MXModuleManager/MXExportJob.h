#ifndef MXEXPORTJOB_H
#define MXEXPORTJOB_H

#include "MXDocument.h"
#include "MXModuleManager_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class QWidget;

// One export of a document's pages, by the target's suffix: "pdf" (a new
// PDF of the listed pages), "txt" (their text in UTF-8, page after page)
// or "png", "jpg", "bmp", "tiff" (one picture per listed page at scale 1,
// named 000001.<suffix>, ... in the target's folder).
//
// Everything is written under temporary names in the target's folder and
// renamed only after the last page: a stop or a failure leaves no new file
// and every older file as it was.  run() may be called on a worker thread
// while the GUI thread shows other pages of the document; stop() may be
// called from any thread.  The page text is "all" or what parsePageDesc
// reads.
class MXMODULEMANAGER_EXPORT MXExportJob : public QObject
{
    Q_OBJECT
public:
    enum Overwrite { KeepExisting, ReplaceExisting };
    enum Kind { Unknown, Pdf, Text, Picture };

    // Made on the GUI thread (it creates the document's text manager).
    MXExportJob(MXDocument *doc, const QString &target, const QString &pages,
        Overwrite overwrite = KeepExisting, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The files the export writes: the target, or the pictures.  Empty
    // when the page text names no page or the suffix is unknown.
    QStringList targets() const { return m_targets; }
    // Those of them that something (a file, a folder, a dangling link)
    // already holds.
    QStringList existingTargets() const;

    // Writes the export; true when every file is in place.  With
    // KeepExisting an existing target refuses it before anything is
    // written.
    bool run();
    // Also ends the drawing of the page being written, rather than waiting
    // for its time to run out.
    void stop();
    bool isStopped() const { return m_stop; }
    // Why run() answered false, for the log.
    QString errorString() const { return m_error; }
    // Why run() answered false, in words for the user: the file, and the
    // page where one is at fault (the engine's own words for a PDF).
    QString reason() const { return m_reason; }
    // The pages a PDF or picture export wrote only in part (the engine
    // drew them cut short), 1-based in the order written, each with what
    // it left out; empty otherwise.
    QList<QPair<int, QString>> partlyWritten() const { return m_partly; }

    // Runs the job on a worker thread under a progress window over `parent`
    // whose "停止" button stops it, waiting in a local event loop; the GUI
    // stays live meanwhile.  The window under the progress takes no input
    // but its closes (ProgressCover, MXChildFrame::closePassage); the
    // document closed meanwhile (its window or the main window closed)
    // stops the job as 停止 does, and wasClosed() tells so.  Returns run()'s
    // answer; false at once once stopped, without waiting for the call the
    // worker is in.
    bool runWithProgress(QWidget *parent);
    // The document was closed while runWithProgress ran: nothing was
    // written, and nothing is to be said in a window that is going.
    bool wasClosed() const { return m_closed; }

signals:
    // After each page written; sent on the thread that runs the job.
    void progressed(int done, int total);

private:
    bool fail(const QString &why, const QString &reason = QString());
    bool goOn(int done, int total);
    bool runPdf();
    bool runText();
    bool runPictures();
    // Moves the finished temporary files onto their targets.
    bool commit(const QStringList &temporaries);

    QPointer<MXDocument> m_doc;
    QString m_target;
    QString m_pages;
    QVector<int> m_list;
    Overwrite m_overwrite;
    Kind m_kind = Unknown;
    QString m_suffix;
    QStringList m_targets;
    QString m_error;
    QString m_reason;
    QList<QPair<int, QString>> m_partly;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    bool m_closed = false;
    MXDrawingThread m_drawer;
};

#endif // MXEXPORTJOB_H
