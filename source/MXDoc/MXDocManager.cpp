#include "MXDocManager.h"

#include "MXDocument.h"

#include "zel.h"
#include "MXDocProgress_p.h"
#include "MXFileDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#define MXDOC_LOG_SOURCE "MXDocManager"
#include "MXDocLog_p.h"

MXDocManager *MXDocManager::m_docManager = nullptr;

// Shared by the registry and the thread of openAhead(): the thread keeps
// it as long as it runs, whoever forgets it first.
struct MXDocManager::Ahead
{
    QString path;
    QThread *thread = nullptr;
    QMutex mutex;
    QWaitCondition ended;
    // Under the mutex: the open has ended; then, whether the file was one
    // for a document window at all, and the document (on the GUI thread)
    // or why it failed.
    bool openEnded = false;
    bool handled = false;
    MXDocument *doc = nullptr;
    bool opened = false;
    QString error;
};

namespace {

std::function<void(MXDocument *)> g_beforeFirstPageAhead;

// Whether the window opens the file as a document: by its first bytes, as
// the frame decides.  Anything but a regular file is none: this thread
// must not wait on a FIFO, the program waits for it before it ends.
bool isDocumentFile(const QString &localPath)
{
    QByteArray head;
    if (MXUtil_readFileHead(localPath, 11, &head) != MXFileHead::Read || head.size() <= 10)
        return false;
    return head.startsWith("PK") || head.startsWith("%PDF-");
}

} // namespace

MXDocManager *MXDocManager::instance()
{
    if (!m_docManager)
        m_docManager = new MXDocManager(nullptr);
    return m_docManager;
}

namespace {

// The application's end: the documents let go whose last worker let go of
// them after the event loop ended were never closed (their close is
// posted); they are closed now.  The program itself never gets here while
// a worker is still at work (MXDocWorkers::endProcessIfBusy).
MXDocManager *g_registry = nullptr;

void closeDocumentsLetGo()
{
    if (MXDocManager *registry = g_registry) {
        const QList<MXDocument *> held = registry->findChildren<MXDocument *>(QString(), Qt::FindDirectChildrenOnly);
        for (MXDocument *doc : held) {
            if (doc->isLetGo())
                delete doc;
        }
    }
}

} // namespace

MXDocManager::MXDocManager(QObject *parent)
    : QObject(parent)
{
    zel_library_init(1, 0);
    if (!g_registry)
        qAddPostRoutine(closeDocumentsLetGo);
    g_registry = this;
}

MXDocManager::~MXDocManager()
{
    if (m_docManager == this)
        m_docManager = nullptr;
    if (g_registry == this)
        g_registry = nullptr;
    // A document opened ahead and never asked for goes with the rest.
    finishAhead();
    const QList<MXDocument *> documents = m_documents.values();
    m_documents.clear();
    bool held = false;
    for (MXDocument *doc : documents) {
        if (doc->letGo())
            delete doc;
        else
            held = true;
    }
    // A worker still inside an engine call keeps what it uses; the engine
    // then stays until the process ends.
    if (!held && MXDocWorkers::busy() == 0)
        zel_library_release();
}

MXDocument *MXDocManager::open(QString path)
{
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1)").arg(mxdocPath(path)));
    if (MXDocument *doc = m_documents.value(path))
        return doc;
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) not exist").arg(mxdocPath(path)));

    bool taken = false;
    if (MXDocument *early = takeAhead(path, &taken))
        return early;
    if (taken)
        return nullptr;
    // A web document waits for its first answer inside open(), while
    // events run: a second open of the same text then must not make a
    // second document.
    if (m_opening.contains(path)) {
        MXDOC_INFO(
            "open", QStringLiteral("MXDocManager open(%1) already opening").arg(mxdocPath(path)));
        return nullptr;
    }
    m_openError.clear();
    MXDocument *doc = new MXDocument(this);
    QPointer<MXDocument> alive(doc);
    m_opening.insert(path);
    const bool opened = doc->open(path);
    m_opening.remove(path);
    if (!alive)
        return nullptr;
    if (!opened) {
        m_openError = doc->loadError();
        MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) fail").arg(mxdocPath(path)));
        doc->deleteLater();
        return nullptr;
    }
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) success").arg(mxdocPath(path)));
    m_documents.insert(path, doc);
    connect(doc, &MXDocument::rename, this, &MXDocManager::rename);
    return doc;
}

void MXDocManager::openAhead(const QString &path)
{
    if (m_ahead || path.isEmpty() || m_documents.contains(path))
        return;
    const QString local = MXDocument::toLocalFilePath(path);
    if (local.isEmpty())
        return;
    m_ahead = std::make_shared<Ahead>();
    std::shared_ptr<Ahead> ahead = m_ahead;
    ahead->path = path;
    QThread *gui = thread();
    ahead->thread = QThread::create([ahead, local, gui]() {
        const MXDocWorkers::Busy busy;
        MXDocument *doc = nullptr;
        bool opened = false;
        bool hasPage = false;
        QString error;
        const bool handled = isDocumentFile(local);
        // This thread's own reference: whoever takes the document may close
        // its window while the first page is drawn here.
        MXDocumentRef held;
        if (handled) {
            doc = new MXDocument;
            opened = doc->open(ahead->path);
            error = opened ? QString() : doc->loadError();
            hasPage = opened && doc->getPageCount() > 0;
            // From now on it is the GUI thread's, as if made there; this
            // thread only renders with it, under its engine lock, as the
            // page view's render threads do.
            doc->moveToThread(gui);
            if (hasPage)
                held = MXDocumentRef(doc);
        }
        {
            QMutexLocker locker(&ahead->mutex);
            ahead->openEnded = true;
            ahead->handled = handled;
            ahead->doc = doc;
            ahead->opened = opened;
            ahead->error = error;
            ahead->ended.wakeAll();
        }
        if (hasPage && g_beforeFirstPageAhead)
            g_beforeFirstPageAhead(doc);
        // One pixel of the first page: the engine reads and records the
        // whole page for it, and keeps that for the view's renders.
        if (hasPage)
            delete doc->renderPageArea(1, QRectF(0, 0, 1, 1), 1.0f, 0);
    });
    ahead->thread->setObjectName(QStringLiteral("mirvex open ahead"));
    ahead->thread->start();
}

void MXDocManager::setBeforeFirstPageAhead(std::function<void(MXDocument *doc)> hook)
{
    g_beforeFirstPageAhead = std::move(hook);
}

MXDocument *MXDocManager::takeAhead(const QString &path, bool *taken)
{
    *taken = false;
    if (!m_ahead || m_ahead->path != path || !m_ahead->thread)
        return nullptr;
    Ahead *ahead = m_ahead.get();
    {
        QMutexLocker locker(&ahead->mutex);
        while (!ahead->openEnded)
            ahead->ended.wait(&ahead->mutex);
    }
    // Asked for once: a later open of the same text opens it again.
    ahead->path.clear();
    MXDocument *doc = ahead->doc;
    ahead->doc = nullptr;
    if (!ahead->handled) {
        finishAhead();
        return nullptr;
    }
    *taken = true;
    m_openError.clear();
    if (!ahead->opened) {
        MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) fail").arg(mxdocPath(path)));
        m_openError = ahead->error;
        // Its thread ends with the open when the open fails.
        finishAhead();
        doc->setParent(this);
        doc->deleteLater();
        return nullptr;
    }
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) success, opened ahead").arg(mxdocPath(path)));
    doc->setParent(this);
    // The thread holds the document while it draws the first page: closing
    // it lets the thread go rather than waiting for it.
    connect(doc, &MXDocument::aboutToClose, this, &MXDocManager::finishAhead, Qt::DirectConnection);
    m_documents.insert(path, doc);
    connect(doc, &MXDocument::rename, this, &MXDocManager::rename);
    return doc;
}

void MXDocManager::finishAhead()
{
    if (!m_ahead)
        return;
    const std::shared_ptr<Ahead> ahead = std::move(m_ahead);
    MXDocument *untaken = nullptr;
    {
        QMutexLocker locker(&ahead->mutex);
        untaken = ahead->doc;
        ahead->doc = nullptr;
    }
    // Nobody waits for the thread: it may be inside the first page's
    // drawing, and it ends with it on its own.
    MXDocWorkers::letGo(ahead->thread);
    ahead->thread = nullptr;
    // Not asked for: nobody else has it, and it goes once the thread let
    // it go.
    if (untaken) {
        untaken->setParent(this);
        if (untaken->letGo())
            delete untaken;
    }
}

QString MXDocManager::openError() const
{
    return m_openError;
}

MXDocument *MXDocManager::getDoc(QString path)
{
    return m_documents.value(path);
}

void MXDocManager::close(QString path)
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocManager close(%1)").arg(mxdocPath(path)));
    MXDocument *doc = m_documents.value(path);
    if (!doc)
        return;
    // Closed and deleted once no worker still holds it; nothing waits here.
    doc->letGo();
    m_documents.remove(path);
}

QString MXDocManager::getVersion()
{
    return QString::fromLatin1(zel_library_get_version());
}

bool MXDocManager::converToOFD(QString srcFile, QString dstFile)
{
    return zel_conver_to_ofd(srcFile.toUtf8().constData(), dstFile.toUtf8().constData()) == 0;
}

int MXDocManager::signatureCount(QString path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return 0;
    int count = 0;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign))
        ++count;
    zel_close_document(doc);
    return count;
}

bool MXDocManager::isTemplateDoc(QString path)
{
    return zel_is_designer_doc(path.toUtf8().constData()) == 0;
}

bool MXDocManager::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution)
{
    return OFD2PDF(srcFile, dstFile, trimFlag, pageInfo, resolution, MXDocProgress());
}

bool MXDocManager::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution,
    const MXDocProgress &progress)
{
    return OFD2PDF(srcFile, dstFile, trimFlag, pageInfo, resolution, progress, nullptr);
}

struct MXConversionStop::Private {
    zel_convert_stop *stop = zel_new_convert_stop();
    // Kept too when the engine could not make its stop: the loop over the
    // pages still ends through the progress call.
    std::atomic<bool> requested{false};
};

MXConversionStop::MXConversionStop()
    : d(new Private)
{
}

MXConversionStop::~MXConversionStop()
{
    zel_drop_convert_stop(d->stop);
}

void MXConversionStop::request()
{
    d->requested = true;
    zel_convert_stop_request(d->stop);
}

bool MXConversionStop::isRequested() const
{
    return d->requested;
}

bool MXDocManager::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution,
    const MXDocProgress &progress, MXConversionStop *stop)
{
    MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2)").arg(srcFile, dstFile));
    const MXDocProgress stoppable = !stop ? progress : MXDocProgress([stop, &progress](int done, int total) {
        return !stop->isRequested() && (!progress || progress(done, total));
    });
    const zel_result result = MXDocConvert::toPdf(
        srcFile, dstFile, "ofd", trimFlag, pageInfo, resolution, stoppable, stop ? stop->d->stop : nullptr);
    if (result == 0) {
        MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2) success").arg(srcFile, dstFile));
        for (const auto &page : partlyWrittenPages())
            MXDOC_INFO("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2) page %3 written in part: %4")
                                      .arg(srcFile, dstFile)
                                      .arg(page.first)
                                      .arg(page.second));
        return true;
    }
    MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2) fail").arg(srcFile, dstFile));
    return false;
}

QList<QPair<int, QString>> MXDocManager::partlyWrittenPages()
{
    QList<QPair<int, QString>> pages;
    char *reason = nullptr;
    for (int n = 0, page; (page = zel_convert_get_incomplete_page(n, &reason)) > 0; n++) {
        pages << qMakePair(page, QString::fromUtf8(reason ? reason : ""));
        zel_free(reason);
    }
    return pages;
}

bool MXDocManager::exportAllowed(QString path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0) {
        MXDOC_INFO("exportAllowed", QStringLiteral("MXDocManager exportAllowed(%1): cannot open").arg(mxdocPath(path)));
        return false;
    }
    const bool allowed = zel_document_perms_get_export(doc) == 1;
    zel_close_document(doc);
    return allowed;
}

void MXDocManager::rename()
{
    MXDocument *doc = qobject_cast<MXDocument *>(sender());
    if (!doc)
        return;
    const QString oldKey = m_documents.key(doc);
    if (m_documents.value(oldKey) == doc)
        m_documents.remove(oldKey);
    const QString newKey = doc->fileName();
    m_documents.insert(newKey, doc);
    MXDOC_DEBUG("rename",
        QStringLiteral("MXDocManager rename(%1,%2)").arg(mxdocPath(oldKey), mxdocPath(newKey)));
}
