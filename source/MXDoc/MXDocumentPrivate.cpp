#include "MXDocumentPrivate.h"

#include "MXDocImplLink.h"
#include "MXDocActionManager.h"
#include "MXDocAnnotManager.h"
#include "MXDocAttachedManager.h"
#include "MXDocBookmarkManager.h"
#include "MXDocCustomTagManager.h"
#include "MXDocFormManager.h"
#include "MXDocOutlineManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocTextManager.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXDocPageRange_p.h"
#include "MXHttpFile.h"

#include <QMutexLocker>
#include <QSet>

#define MXDOC_LOG_SOURCE "MXDocumentPrivate"
#include "MXDocLog_p.h"

MXDocumentPrivate::MXDocumentPrivate(MXDocument *doc)
    : m_doc(doc)
{
}

namespace {
template <typename T>
void detach(QPointer<T> &manager)
{
    if (MXDocImplLink *link = dynamic_cast<MXDocImplLink *>(manager.data()))
        link->detachImplementation();
}

template <typename T>
void destroy(QPointer<T> &manager)
{
    delete manager.data();
    manager.clear();
}
} // namespace

MXDocumentPrivate::~MXDocumentPrivate()
{
    releaseTransfer();
    // The signature, text, watermark, annotation, attachment and action
    // managers stay with the document after this object is gone; they must
    // not reach back into it.
    detach(m_signatureManager);
    detach(m_textManager);
    detach(m_watermarkManager);
    detach(m_annotManager);
    detach(m_attachedManager);
    detach(m_actionManager);

    destroy(m_outlineManager);
    destroy(m_customTagManager);
    destroy(m_bookmarkManager);
    destroy(m_formManager);
}

int MXDocumentPrivate::fileFormat() { return 5; }
int MXDocumentPrivate::docCount() { return 1; }
bool MXDocumentPrivate::switchDoc(int) { return false; }
QStringList MXDocumentPrivate::versionList(int) { return QStringList(); }
int MXDocumentPrivate::defaultVersion(int) { return -1; }
bool MXDocumentPrivate::deletePage(int) { return false; }
int MXDocumentPrivate::docStatedPreferences() { return 0; }
bool MXDocumentPrivate::insertPage(int, QSizeF) { return false; }
bool MXDocumentPrivate::insertPage(int, QString, QString, QSizeF) { return false; }
QString MXDocumentPrivate::insertError() const { return QString(); }
bool MXDocumentPrivate::movePage(int, int) { return false; }
int MXDocumentPrivate::addFontResource(QString, const char *, int) { return 0; }
bool MXDocumentPrivate::exportToFile(QString, QString, const MXDocProgress &) { return false; }

bool MXDocumentPrivate::urlOpen()
{
    emit m_doc->openCloudFileFinished();
    return true;
}

void MXDocumentPrivate::releaseTransfer()
{
    MXHttpFile *transfer = m_transfer;
    m_transfer = nullptr;
    if (!transfer)
        return;
    QObject::disconnect(transfer, nullptr, m_doc, nullptr);
    transfer->abort();
    transfer->deleteLater();
}

void MXDocumentPrivate::changeDocStatus(bool modified)
{
    m_modified = modified;
    m_changes.fetchAndAddRelease(1);
    emit m_doc->docModifyed(modified);
}

QImage *MXDocumentPrivate::renderPageArea(int, QRectF, float, int)
{
    return nullptr;
}

void MXDocumentPrivate::pageLoaded(int page)
{
    // Queued, so that no slot runs inside the engine lock or on a render
    // thread; dropped when the document goes first.
    MXDocument *doc = m_doc;
    QMetaObject::invokeMethod(doc, [doc, page]() { emit doc->pageLoaded(page); }, Qt::QueuedConnection);
}

void MXDocumentPrivate::pageFailed(int page)
{
    MXDocument *doc = m_doc;
    QMetaObject::invokeMethod(doc, [doc, page]() { emit doc->pageFailed(page); }, Qt::QueuedConnection);
}

namespace {
// The calling thread's last picture of a page: what it left out, or empty.
thread_local QString t_drawnInPart;
} // namespace

void MXDocumentPrivate::noteDrawnInPart(const QString &missing)
{
    t_drawnInPart = missing;
}

QString MXDocumentPrivate::drawnInPart()
{
    return t_drawnInPart;
}

bool MXDocumentPrivate::drawingStopped()
{
    // The engine's words for a drawing that zel_document_abort_drawing
    // ended (zel.h).
    return t_drawnInPart.contains(QLatin1String("its drawing was stopped"));
}

void MXDocumentPrivate::abortDrawing(Qt::HANDLE)
{
}

QString MXDocumentPrivate::pageLoadError(int)
{
    return QString();
}

void MXDocumentPrivate::retryFailedPages()
{
}

QRecursiveMutex *MXDocumentPrivate::engineMutex() const
{
    return m_doc ? m_doc->engineMutex() : nullptr;
}

bool MXDocumentPrivate::visiblePages(QString pages, bool visible, QString text)
{
    MXDOC_DEBUG("visiblePages", QStringLiteral("MXDocumentPrivate visiblePages() start"));
    // Render threads read the hidden pages and their text.
    QMutexLocker locker(engineMutex());
    if (m_pageCount == 0) {
        MXDOC_INFO("visiblePages", QStringLiteral("MXDocumentPrivate visiblePages() pageCount 0"));
        return false;
    }
    const QVector<int> listed = mxdocListedPages(pages, m_pageCount);
    if (!listed.isEmpty()) {
        // Membership through sets keeps long lists linear; the sets hold the
        // pages named and hidden, never a table of the whole document.
        if (!visible) {
            QSet<int> hidden(m_hiddenPages.begin(), m_hiddenPages.end());
            for (int page : listed) {
                if (!hidden.contains(page)) {
                    hidden.insert(page);
                    m_hiddenPages.append(page);
                }
            }
        } else {
            const QSet<int> shown(listed.begin(), listed.end());
            QVector<int> kept;
            kept.reserve(m_hiddenPages.size());
            for (int page : qAsConst(m_hiddenPages)) {
                if (page < 1 || page > m_pageCount || !shown.contains(page))
                    kept.append(page);
            }
            m_hiddenPages = kept;
        }
    }
    MXDOC_INFO("visiblePages", QStringLiteral("MXDocumentPrivate visiblePages() end"));
    m_prohibitText = text;
    return true;
}
