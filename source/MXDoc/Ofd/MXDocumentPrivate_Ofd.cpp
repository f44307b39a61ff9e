#include "MXDocumentPrivate_Ofd.h"

#include "MXDocTextManager.h"
#include "MXDocFormManager.h"
#include "MXDocument.h"
#include "MXDocWatermarkManager.h"
#include "MXDocWatermarkPainter_p.h"
#include "MXDocUpload_p.h"
#include "MXFailureText.h"
#include "MXFileDialog.h"
#include "MXWebAddress.h"

#include "zel.h"
#include "MXDocProgress_p.h"

#include <QFont>
#include <QFontMetricsF>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#define MXDOC_LOG_SOURCE "MXDocumentPrivate_Ofd"
#include "MXDocLog_p.h"

namespace {
// Largest picture made here without the engine (hidden pages), as the
// engine limits its own pictures.
const qint64 kMaxPicturePixels = qint64(ZEL_MAX_PIXMAP_PIXELS);

// The engine's words for a failure: the document's record, or the
// calling thread's when there is no document.  The engine puts the kind
// of failure first ("the document cannot be saved: <file>: <why>"); the
// user reads the file and the reason.
QString engineReason(zel_document_s *doc, zel_result code)
{
    char *why = zel_get_error_msg(doc, code);
    const QString message = QString::fromUtf8(why).trimmed();
    zel_free(why);
    const int colon = message.indexOf(QStringLiteral(": "));
    return colon > 0 ? message.mid(colon + 2).trimmed() : message;
}
// Why a page could not be loaded, as the user reads it.
QString pageFailureText(zel_result code)
{
    switch (code) {
    case ZEL_ERROR_MEMORY:
        return QObject::tr("内存不足");
    case ZEL_ERROR_TOO_LARGE:
        return QObject::tr("页面内容超出大小限制");
    case ZEL_ERROR_PAGE:
        return QObject::tr("文档中没有这一页");
    case ZEL_ERROR_CLOSED:
        return QObject::tr("文档已关闭");
    default:
        return QObject::tr("页面内容缺失或已损坏");
    }
}
} // namespace

MXDocumentPrivate_Ofd::MXDocumentPrivate_Ofd(MXDocument *owner)
    : MXDocumentPrivate(owner), m_mutex(*owner->engineMutex())
{
}

MXDocumentPrivate_Ofd::~MXDocumentPrivate_Ofd()
{
    close();
}

int MXDocumentPrivate_Ofd::fileFormat()
{
    return 0;
}

bool MXDocumentPrivate_Ofd::open(QString path, bool isUrl)
{
    MXDOC_DEBUG("open",
        QStringLiteral("MXDocumentPrivate_Ofd open(%1,%2)").arg(mxdocPath(path), mxdocBool(isUrl)));
    return isUrl ? loadURLFile(path) : loadFile(path);
}

bool MXDocumentPrivate_Ofd::loadURLFile(const QString &path)
{
    MXDOC_DEBUG("loadURLFile",
        QStringLiteral("MXDocumentPrivate_Ofd loadURLFile(%1)").arg(mxdocPath(path)));
    return true;
}

bool MXDocumentPrivate_Ofd::loadFile(const QString &path)
{
    MXDOC_DEBUG("loadFile",
        QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) start").arg(mxdocPath(path)));
    QMutexLocker locker(&m_mutex);
    if (path.isEmpty())
        return false;
    // A loaded document is never replaced: a new open makes a new object.
    if (m_document)
        return false;

    const QByteArray utf8 = path.toUtf8();
    const zel_result result = zel_open_document(utf8.constData(), &m_document, 0);
    if (result == 0 && m_document) {
        m_drawnDocument.storeRelease(m_document);
        zel_set_show_params(m_document, m_scale, float(m_rotate));
        m_pageCount = zel_count_pages(m_document);
        // Read now, so that asking for them later never waits for a render.
        getDocPhysicalSize();
        settleAnswers();
        MXDOC_DEBUG("loadFile",
            QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) end").arg(mxdocPath(path)));
        return true;
    }
    m_openFailure = MXUtil_engineErrorText(result, engineReason(m_document, result));
    if (m_document) {
        // A failure must not leave a half-open handle behind.
        zel_close_document(m_document);
        m_document = nullptr;
    }
    MXDOC_DEBUG(
        "loadFile", QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) fail").arg(mxdocPath(path)));
    return false;
}

int MXDocumentPrivate_Ofd::engineSaveFlags() const
{
    return (m_saveOptions & MXDocument::OverwriteReadOnly) ? ZEL_SAVE_OVERWRITE_READONLY : 0;
}

bool MXDocumentPrivate_Ofd::save()
{
    MXDOC_DEBUG(
        "save", QStringLiteral("MXDocumentPrivate_Ofd save():%1").arg(mxdocPath(m_fileName)));
    m_saveFailure.clear();
    if (!m_document)
        return false;
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        result = zel_save_document_flags(m_document, engineSaveFlags());
        if (result != 0)
            m_saveFailure = engineReason(m_document, result);
    }
    if (result != 0)
        return false;
    changeDocStatus(false);
    return true;
}

bool MXDocumentPrivate_Ofd::saveAs(const QString &name)
{
    MXDOC_DEBUG("saveAs",
        QStringLiteral("MXDocumentPrivate_Ofd save(%1):%2")
            .arg(mxdocPath(name), mxdocPath(m_fileName)));
    m_saveFailure.clear();
    if (!m_document)
        return false;
    if (MXUtil_isWebFile(name))
        return uploadCopy(name);
    // The engine writes local files: a "file:" URL or a relative path is
    // handed over as the file it names.
    const QString target = MXDocument::toLocalFilePath(name);
    if (target.isEmpty())
        return false;
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        const QByteArray utf8 = target.toUtf8();
        result = zel_saveas_document_flags(m_document, utf8.constData(), engineSaveFlags());
        if (result != 0)
            m_saveFailure = engineReason(m_document, result);
    }
    if (result != 0)
        return false;
    changeDocStatus(false);
    return true;
}

QString MXDocumentPrivate_Ofd::uploadName(const QString &address)
{
    QString name = MXDoc_safeFileName(QUrl(address).path(QUrl::FullyDecoded));
    if (name.isEmpty())
        name = MXDoc_safeFileName(m_cloudFileName);
    if (name.isEmpty())
        name = MXDoc_safeFileName(QUrl(MXDoc_cleanAddress(m_fileName)).path(QUrl::FullyDecoded));
    if (name.isEmpty())
        name = fileFormat() == 1 ? QStringLiteral("document.pdf") : QStringLiteral("document.ofd");
    return name;
}

bool MXDocumentPrivate_Ofd::uploadCopy(const QString &address)
{
    if (!MXDoc_isWebAddress(address))
        return false;
    // The document as it is now, with its unsaved changes, goes to the
    // server under the name the server should see; the copy lives in a
    // folder of its own and goes with the upload.
    std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    if (!folder->isValid())
        return false;
    const QString copy = folder->filePath(uploadName(address));
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        result = zel_document_write_copy(m_document, copy.toUtf8().constData());
    }
    if (result != 0) {
        MXDOC_INFO("uploadCopy", QStringLiteral("MXDocumentPrivate_Ofd save(%1) fail(copy not written)")
                                     .arg(mxdocPath(address)));
        return false;
    }
    MXDOC_DEBUG("uploadCopy",
        QStringLiteral("MXDocumentPrivate_Ofd uploadFile(%1, %2)").arg(copy, mxdocPath(address)));
    MXDocUpload *upload = new MXDocUpload(m_doc, folder.release());
    return upload->start(copy, address);
}

bool MXDocumentPrivate_Ofd::exportToFile(QString file, QString pages, const MXDocProgress &progress)
{
    // Writes nothing to the event log: the document model's call logs it.
    m_exportFailure.clear();
    if (!m_document || MXUtil_isWebFile(file))
        return false;
    const QString target = MXDocument::toLocalFilePath(file);
    const QVector<int> listed = m_doc->parsePageDesc(pages);
    if (target.isEmpty() || listed.isEmpty())
        return false;
    // The document reads its own file as it goes: a PDF written over it
    // would leave the open document, and the file, broken.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == QFileInfo(m_localPath).canonicalFilePath())
        return false;
    QStringList numbers;
    for (int page : listed)
        numbers << QString::number(page);
    // The document as it is now, edits not yet saved included, goes to a
    // private file first: the conversion opens a file of its own and must
    // not see the document's file as it was last saved.
    bool pdf;
    {
        QMutexLocker locker(&m_mutex);
        pdf = zel_document_get_format(m_document) == ZEL_FORMAT_PDF;
    }
    // The copy and the conversion's file beside the target are removed on
    // the way back, or by the program's end when it comes first.
    MXDocWorkers::LeftOnDisk left;
    left.keepEngineTemporariesFor(target);
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(
        pdf ? QStringLiteral("mirvex-export-XXXXXX.pdf") : QStringLiteral("mirvex-export-XXXXXX.ofd")));
    if (!left.open(copy))
        return false;
    copy.close();
    left.keepEngineTemporariesFor(copy.fileName());
    const QByteArray copyName = copy.fileName().toUtf8();
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        result = zel_document_write_copy(m_document, copyName.constData());
    }
    if (result != 0) {
        QMutexLocker locker(&m_mutex);
        m_exportFailure = engineReason(m_document, result);
        return false;
    }
    // A PDF's pages are copied as they are, an OFD document's drawn into
    // the PDF; fonts whole, vectors and text kept.  The conversion has no
    // document of ours: its reason is this thread's.
    result = MXDocConvert::toPdf(
        copy.fileName(), target, pdf ? "pdf" : "ofd", 0, numbers.join(QLatin1Char(',')), 0, progress);
    if (result != 0)
        m_exportFailure = engineReason(nullptr, result);
    return result == 0;
}

void MXDocumentPrivate_Ofd::close()
{
    MXDOC_DEBUG(
        "close", QStringLiteral("MXDocumentPrivate_Ofd close():%1").arg(mxdocPath(m_fileName)));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return;
    for (fz_page_s *page : qAsConst(m_pageCache))
        zel_drop_page(page);
    m_pageCache.clear();
    forgetPageSizes();
    if (m_textManager)
        m_textManager->searchEnd();
    // A template page still open would outlive its document in the engine.
    if (m_formManager)
        m_formManager->close();
    m_drawnDocument.storeRelease(nullptr);
    zel_close_document(m_document);
    m_document = nullptr;
    QMutexLocker answers(&m_pageSizeMutex);
    m_settled = SettledAnswers();
}

zel_document_s *MXDocumentPrivate_Ofd::document()
{
    MXDOC_DEBUG("document", QStringLiteral("MXDocumentPrivate_Ofd document()"));
    return m_document;
}

fz_page_s *MXDocumentPrivate_Ofd::getPageData(int page)
{
    MXDOC_DEBUG("getPageData", QStringLiteral("MXDocumentPrivate_Ofd getPageData(%1)").arg(page));
    QMutexLocker locker(&m_mutex);
    if (!m_document || page < 1 || page > m_pageCount)
        return nullptr;
    if (fz_page_s *handle = m_pageCache.value(page))
        return handle;
    // A page that failed stays failed until an edit of the pages or an
    // explicit retry: whoever hears of a failure asks for the page again,
    // and a new attempt at each request kept a core busy for good.
    if (!pageLoadError(page).isEmpty())
        return nullptr;
    fz_page_s *handle = zel_load_page(m_document, page);
    if (!handle) {
        rememberPageFailure(page);
        return nullptr;
    }
    m_pageCache.insert(page, handle);
    // Whoever hears of the load next asks for the page's size: it is ready.
    const QSize size = engineBoxSize(page);
    if (size.isValid())
        rememberPageSize(page, size);
    {
        // The window asks for a page's open actions when it shows the page,
        // often while the page renders: the common answer is kept.
        const bool opens = zel_page_has_open_actions(handle) != 0;
        QMutexLocker sizes(&m_pageSizeMutex);
        m_pageOpenActions.insert(page, opens);
    }
    pageLoaded(page);
    return handle;
}

bool MXDocumentPrivate_Ofd::pageKnownWithoutOpenActions(int page) const
{
    QMutexLocker sizes(&m_pageSizeMutex);
    const auto found = m_pageOpenActions.constFind(page);
    return found != m_pageOpenActions.constEnd() && !found.value();
}

bool MXDocumentPrivate_Ofd::documentKnownWithoutOpenActions() const
{
    QMutexLocker answers(&m_pageSizeMutex);
    return m_settled.valid && !m_settled.documentOpenActions;
}

void MXDocumentPrivate_Ofd::rememberPageFailure(int page)
{
    const zel_result code = zel_get_last_error(m_document);
    const QString detail = engineReason(m_document, code != 0 ? code : ZEL_ERROR_DAMAGED);
    // The page view shows the reason on the page, in the window's
    // language; the engine's own words go to the log.
    const QString reason = pageFailureText(code);
    MXDOC_INFO("getPageData", QStringLiteral("page %1 not loaded: %2 (%3)").arg(page).arg(reason, detail));
    {
        QMutexLocker sizes(&m_pageSizeMutex);
        m_failedPages.insert(page, reason);
    }
    pageFailed(page);
}

QString MXDocumentPrivate_Ofd::pageLoadError(int page)
{
    QMutexLocker sizes(&m_pageSizeMutex);
    return m_failedPages.value(page);
}

void MXDocumentPrivate_Ofd::retryFailedPages()
{
    QMutexLocker locker(&m_mutex);
    QMutexLocker sizes(&m_pageSizeMutex);
    m_failedPages.clear();
}

QSize MXDocumentPrivate_Ofd::engineBoxSize(int page)
{
    int32_t edges[4] = {0, 0, 0, 0};
    if (!m_document || zel_document_get_page_box(m_document, page, int(BOX_PAGE), edges) != 0)
        return QSize();
    return QSize(edges[2] - edges[0], edges[3] - edges[1]);
}

bool MXDocumentPrivate_Ofd::knownPageSize(int page, QSize *size) const
{
    QMutexLocker locker(&m_pageSizeMutex);
    const auto found = m_pageSizes.constFind(page);
    if (found == m_pageSizes.constEnd())
        return false;
    *size = found.value();
    return true;
}

void MXDocumentPrivate_Ofd::rememberPageSize(int page, QSize size)
{
    QMutexLocker locker(&m_pageSizeMutex);
    m_pageSizes.insert(page, size);
}

void MXDocumentPrivate_Ofd::forgetPageSizes()
{
    QMutexLocker locker(&m_pageSizeMutex);
    m_pageSizes.clear();
    m_pageOpenActions.clear();
    // Failures too are kept by page number, and the pages changed: each is
    // tried again.
    m_failedPages.clear();
    m_physicalSize = QSize(-1, -1);
}

QRect MXDocumentPrivate_Ofd::getPageBox(int page, enBoxType box)
{
    QMutexLocker locker(&m_mutex);
    if (!m_document || !getPageData(page))
        return QRect();
    int32_t edges[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(m_document, page, int(box), edges) != 0)
        return QRect();
    const QRect rect(QPoint(edges[0], edges[1]), QSize(edges[2] - edges[0], edges[3] - edges[1]));
    MXDOC_DEBUG("getPageBox", QStringLiteral("MXDocumentPrivate_Ofd getPageBox(%1):%2,%3")
                                  .arg(page).arg(rect.width()).arg(rect.height()));
    return rect;
}

QSize MXDocumentPrivate_Ofd::getPageSize(int page)
{
    if (!m_document || page < 1 || page > m_pageCount)
        return QSize(-1, -1);
    QSize size;
    if (knownPageSize(page, &size))
        return size;
    // The GUI thread does not wait for the engine while a worker draws with
    // the document (its call may outlast any stop request): a size not read
    // yet is answered with the document's own for now, and the page's load
    // tells the real one (pageLoaded), as it does for every first load.
    if (QThread::currentThread() == m_doc->thread()) {
        if (!m_mutex.try_lock()) {
            QMutexLocker sizes(&m_pageSizeMutex);
            return m_physicalSize.isValid() ? m_physicalSize : QSize(-1, -1);
        }
    } else {
        m_mutex.lock();
    }
    const auto unlock = qScopeGuard([this]() { m_mutex.unlock(); });
    const QRect box = getPageBox(page, BOX_PAGE);
    size = QSize(box.width(), box.height());
    // A failed box is asked for again next time.
    if (!box.isEmpty()) {
        rememberPageSize(page, size);
    } else if (!pageLoadError(page).isEmpty()) {
        // A page that does not load still takes its place: the size its
        // box states, or unknown, and the document's size stands in.
        size = engineBoxSize(page);
        if (size.isEmpty())
            size = QSize(-1, -1);
        else
            rememberPageSize(page, size);
    }
    MXDOC_DEBUG("getPageSize", QStringLiteral("MXDocumentPrivate_Ofd getPageSize(%1):%2,%3")
                                   .arg(page).arg(size.width()).arg(size.height()));
    return size;
}

QSize MXDocumentPrivate_Ofd::getDocPhysicalSize()
{
    if (!m_document)
        return QSize(-1, -1);
    {
        QMutexLocker sizes(&m_pageSizeMutex);
        if (m_physicalSize.isValid())
            return m_physicalSize;
    }
    QMutexLocker locker(&m_mutex);
    int a = 0;
    int b = 0;
    int w = 0;
    int h = 0;
    zel_get_physical_box(m_document, &a, &b, &w, &h);
    MXDOC_DEBUG("getDocPhysicalSize", QStringLiteral("MXDocumentPrivate_Ofd getDocPhysicalSize():%1,%2").arg(w).arg(h));
    const QSize size(w, h);
    QMutexLocker sizes(&m_pageSizeMutex);
    m_physicalSize = size;
    return size;
}

float MXDocumentPrivate_Ofd::pxConvertToMM(float px)
{
    QMutexLocker locker(&m_mutex);
    return zel_ofd_px_to_mm(m_document, px);
}

float MXDocumentPrivate_Ofd::mmConvertToPx(float mm)
{
    QMutexLocker locker(&m_mutex);
    return zel_ofd_mm_to_px(m_document, mm);
}

void MXDocumentPrivate_Ofd::setScale(float scale)
{
    MXDOC_DEBUG("setScale", QStringLiteral("MXDocumentPrivate_Ofd setScale(%1)").arg(mxdocFloat(scale)));
    if (m_document && !(scale == m_scale))
        m_scale = scale;
}

void MXDocumentPrivate_Ofd::setRotate(int rotate)
{
    MXDOC_DEBUG("setRotate", QStringLiteral("MXDocumentPrivate_Ofd setRotate(%1)").arg(rotate));
    if (m_document)
        m_rotate = rotate;
}

QImage *MXDocumentPrivate_Ofd::createImage(const uchar *data, long width, long height, long depth)
{
    if (!data || (depth != 4 && depth != 2) || width <= 0 || height <= 0)
        return nullptr;
    QImage *image = new QImage(int(width), int(height), depth == 4 ? QImage::Format_RGB32 : QImage::Format_RGB16);
    if (image->isNull()) {
        delete image;
        return nullptr;
    }
    // The engine's rows are exactly width x depth bytes; a QImage row may be
    // padded, so copy row by row.
    const size_t rowBytes = size_t(width) * size_t(depth);
    for (long y = 0; y < height; ++y)
        memcpy(image->scanLine(int(y)), data + size_t(y) * rowBytes, rowBytes);
    return image;
}

QImage *MXDocumentPrivate_Ofd::drawProhibitPage(int page, float zoom, QRectF area, int rotate)
{
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return nullptr;
    const QRect box = getPageBox(page, BOX_PAGE);
    // The picture covers the area exactly as the engine's picture of it
    // would, so that the blocks of a hidden page tile it without holes.
    const QSizeF pageSize(box.width(), box.height());
    const QRect device = MXDocWatermarkPainter::deviceRect(pageSize, area, zoom, rotate);
    // A hidden page answers an odd zoom or area as a shown page does: null.
    if (device.isEmpty() || qint64(device.width()) * device.height() > kMaxPicturePixels)
        return nullptr;
    QImage *image = new QImage(device.size(), QImage::Format_RGB32);
    if (image->isNull()) {
        delete image;
        return nullptr;
    }
    image->fill(Qt::white);
    // Without a replacement text the page is simply white: never a hole in
    // the view, and never the content that was hidden.
    if (m_prohibitText.isEmpty())
        return image;
    const double z = zoom;
    QPainter painter(image);
    painter.setPen(QColor(0, 0, 0, 127));
    QFont font;
    font.setFamily(QObject::tr("宋体"));
    font.setPointSize(int(zoom * 70.0f));
    painter.setFont(font);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qreal tw = metrics.horizontalAdvance(m_prohibitText) + 2;
    const qreal th = metrics.height() + 2;
    const QPen pen = painter.pen();
    painter.end();
    const QSizeF zoomed(pageSize.width() * z, pageSize.height() * z);
    MXDocWatermarkPainter::drawTextInside(*image,
                                          QTransform::fromTranslate(zoomed.width() * 0.5, zoomed.height() * 0.5)
                                              * MXDocWatermarkPainter::pageToArea(zoomed, rotate, device.topLeft()),
                                          pen, font, QRectF(-tw / 2, -th / 2, tw, th), m_prohibitText);
    return image;
}

void MXDocumentPrivate_Ofd::drawWatermark(QImage *image, const stWatermarkParam &record, float zoom, QPointF offset,
                                          QSize pageSize)
{
    if (!image || image->isNull())
        return;
    const QSizeF page = pageSize.width() < 0 || pageSize.height() < 0 ? QSizeF(image->size()) : QSizeF(pageSize);
    QPainter painter(image);
    const MXDocWatermarkPainter watermark(QTransform(), QPointF(float(offset.x()), float(offset.y())), page, zoom);
    watermark.paint(painter, record);
}

void MXDocumentPrivate_Ofd::abortDrawing(Qt::HANDLE thread)
{
    // The one engine call made without the document's lock: the worker
    // that draws holds it, and it is that drawing which is to end.
    // Qt's handle of a thread is its pthread_t.
    if (thread)
        zel_document_abort_drawing_on(m_drawnDocument.loadAcquire(), reinterpret_cast<uintptr_t>(thread));
    else
        zel_document_abort_drawing(m_drawnDocument.loadAcquire());
}

void MXDocumentPrivate_Ofd::logIncompletePage(const char *operation)
{
    // A page over one of the engine's budgets is drawn as far as it goes;
    // the log says which page and what is missing.
    // The caller reads what is missing on its own thread (noteDrawnInPart).
    char *reason = nullptr;
    const int page = zel_document_get_incomplete_page(m_document, &reason);
    QString missing;
    if (page > 0) {
        missing = QString::fromUtf8(reason).trimmed();
        if (missing.isEmpty())
            missing = QStringLiteral("page %1 drawn in part").arg(page);
        MXDOC_INFO(operation, QStringLiteral("page %1 drawn in part: %2").arg(page).arg(missing));
    }
    noteDrawnInPart(missing);
    zel_free(reason);
}

bool MXDocumentPrivate_Ofd::watermarkOnPage(const QString &pages, int page)
{
    if (page < 1 || page > m_pageCount)
        return false;
    // The words name pages by their number alone: no table of the document's
    // pages is made (a page tree may claim billions).
    if (pages == QLatin1String("all"))
        return true;
    if (pages == QLatin1String("odd"))
        return page % 2 == 1;
    if (pages == QLatin1String("even"))
        return page % 2 == 0;
    // Page edits change what a range such as "8-" names: the texts are read
    // again whenever the page count has changed.  Each table holds the
    // pages its text names, no more.
    if (m_watermarkPagesCount != m_pageCount) {
        m_watermarkPages.clear();
        m_watermarkPagesCount = m_pageCount;
    }
    auto found = m_watermarkPages.find(pages);
    if (found == m_watermarkPages.end()) {
        const QVector<int> listed = m_doc->parsePageDesc(pages);
        found = m_watermarkPages.insert(pages, QSet<int>(listed.begin(), listed.end()));
    }
    return found->contains(page);
}

void MXDocumentPrivate_Ofd::drawWatermarks(QImage *image, const QList<stWatermarkParam> &records, int page,
                                           float zoom, const QTransform &pageToWhole, QPointF origin,
                                           QSizeF zoomedPage)
{
    if (!image || image->isNull())
        return;
    const MXDocWatermarkPainter watermark(pageToWhole, origin, zoomedPage, zoom);
    QPainter painter(image);
    for (const stWatermarkParam &record : records) {
        if (watermarkOnPage(record.pages, page))
            watermark.paint(painter, record);
    }
}

zel_pixmap *MXDocumentPrivate_Ofd::finishDrawing(zel_drawing *drawing, QMutexLocker &locker, const char *operation)
{
    locker.unlock();
    zel_drawing_rasterize(drawing);
    locker.relock();
    zel_pixmap *pixmap = nullptr;
    if (zel_drawing_finish(drawing, &pixmap) != 0 || !pixmap)
        return nullptr;
    logIncompletePage(operation);
    // Stopped from outside (its window went): a picture of part of the
    // page is no picture of the page, and must never be shown as one.
    if (drawingStopped()) {
        zel_drop_pixmap(m_document, pixmap);
        return nullptr;
    }
    return pixmap;
}

QImage *MXDocumentPrivate_Ofd::getPic(int page, QRectF area, double zoom, int rotate)
{
    // Held while the document is read: the hidden-page test, the page load
    // and its recording, the seals and the watermarks (the GUI thread
    // changes those lists under the same lock).  Not while the recorded
    // page becomes pixels, which can take long and reads nothing of the
    // document: the window's calls go on meanwhile.
    QMutexLocker locker(&m_mutex);
    if (page < 1 || page > m_pageCount)
        return nullptr;
    if (m_hiddenPages.contains(page))
        return drawProhibitPage(page, float(zoom), area, rotate);
    if (!m_document)
        return nullptr;
    fz_page_s *handle = getPageData(page);
    if (!handle)
        return nullptr;

    zel_drawing *drawing = nullptr;
    if (zel_page_begin_drawing(handle, &drawing, float(area.x()), float(area.y()), float(area.width()),
                               float(area.height()), float(zoom), float(rotate)) != 0 || !drawing)
        return nullptr;
    zel_pixmap *pixmap = finishDrawing(drawing, locker, "getPic");
    if (!pixmap)
        return nullptr;
    QImage *image = createImage(zel_pixmap_get_data(pixmap), zel_pixmap_get_width(pixmap),
                                zel_pixmap_get_height(pixmap), zel_pixmap_get_depth(pixmap));
    int originX = 0;
    int originY = 0;
    zel_pixmap_get_origin(pixmap, &originX, &originY);
    zel_drop_pixmap(m_document, pixmap);

    // The watermark manager was made when the document opened (a render
    // thread cannot make it: it is a Qt child of the document).
    if (image && m_watermarkManager && m_watermarkManager->hasRunningWatermark()) {
        const QSize size = getPageSize(page);
        const QSizeF zoomed(qRound(size.width() * zoom), qRound(size.height() * zoom));
        // Where the engine put the picture on the whole page's picture: a
        // watermark crossing several blocks then lines up across them.
        const QTransform toWhole = MXDocWatermarkPainter::pageToArea(zoomed, rotate, QPointF());
        drawWatermarks(image, m_watermarkManager->runningWatermark(), page, float(zoom), toWhole,
                       QPointF(originX, originY), zoomed);
    }
    return image;
}

QImage *MXDocumentPrivate_Ofd::getPageImage(int page, QRectF area)
{
    if (page < 1 || page > m_pageCount)
        return nullptr;
    MXDOC_DEBUG("getPageImage", QStringLiteral("MXDocumentPrivate_Ofd getPageImage(%1,%2,%3)")
                                    .arg(QString::number(page), mxdocFloat(area.width()), mxdocFloat(area.height())));
    return renderPageArea(page, area, m_scale, m_rotate);
}

QImage *MXDocumentPrivate_Ofd::renderPageArea(int page, QRectF area, float zoom, int rotate)
{
    // getPic takes the lock itself and lets it go while it rasterises: a
    // lock held here would keep the window waiting for the pixels.
    return getPic(page, area, zoom, rotate);
}

QImage *MXDocumentPrivate_Ofd::getThumbnail(int page, float scale)
{
    QRect box;
    int rotate = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (page < 1 || page > m_pageCount)
            return nullptr;
        box = getPageBox(page, BOX_PAGE);
        rotate = m_rotate;
    }
    MXDOC_DEBUG("getThumbnail", QStringLiteral("MXDocumentPrivate_Ofd getThumbnail(%1,%2)").arg(QString::number(page), mxdocFloat(scale)));
    return getPic(page, QRectF(box.left(), box.top(), box.width(), box.height()), scale, rotate);
}

QImage *MXDocumentPrivate_Ofd::createGreyImage(const uchar *data, long width, long height)
{
    if (!data || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return nullptr;
    if (quint64(width) * quint64(height) > quint64(ZEL_MAX_PIXMAP_PIXELS))
        return nullptr;
    QImage *image = new QImage(int(width), int(height), QImage::Format_RGB32);
    if (image->isNull()) {
        delete image;
        return nullptr;
    }
    // Grey and alpha pairs become opaque grey pixels; an RGB32 picture keeps
    // its unused byte at 0xff.
    const size_t rowBytes = size_t(width) * 2;
    for (long y = 0; y < height; ++y) {
        const uchar *in = data + size_t(y) * rowBytes;
        QRgb *out = reinterpret_cast<QRgb *>(image->scanLine(int(y)));
        for (long x = 0; x < width; ++x)
            out[x] = qRgb(in[2 * x], in[2 * x], in[2 * x]);
    }
    return image;
}

QImage *MXDocumentPrivate_Ofd::printPage(long page, const stPrintParam &param)
{
    MXDOC_DEBUG("printPage", QStringLiteral("MXDocumentPrivate_Ofd printPage(%1)").arg(page));
    // Held while the document is read, as for the page view's pictures
    // (getPic): not while the printed page becomes pixels.
    QMutexLocker locker(&m_mutex);
    const QRectF &area = param.area;
    // A hidden page prints as its replacement text; a tile of it gets just
    // its own part, so the tiles of a large page fit together.
    if (page >= INT_MIN && page <= INT_MAX && m_hiddenPages.contains(int(page)))
        return drawProhibitPage(int(page), param.zoom, area);
    if (!m_document)
        return nullptr;

    const float box[4] = {float(area.x()), float(area.y()), float(area.x() + area.width()),
                          float(area.y() + area.height())};
    float *boxes = nullptr;
    int boxCount = 0;
    if (!param.areas.isEmpty()) {
        boxes = static_cast<float *>(zel_malloc(size_t(param.areas.size()) * 4 * sizeof(float)));
        if (!boxes)
            return nullptr;
        for (const QRectF &extra : param.areas) {
            if (!(extra.width() > 0 && extra.height() > 0))
                continue;
            float *at = boxes + 4 * boxCount++;
            at[0] = float(extra.x());
            at[1] = float(extra.y());
            at[2] = float(extra.x() + extra.width());
            at[3] = float(extra.y() + extra.height());
        }
    }
    // A value that does not fit an int is refused by the engine.
    const int extra = std::isfinite(param.extra) && std::fabs(param.extra) < 2.0e9f ? int(param.extra) : -1;
    // The tiles of a page share what the engine read of it for the first,
    // while the document is as it was then; after a change the page is
    // read again.
    const int changes = m_changes.loadAcquire();
    const bool further = param.furtherTile && m_printReadAt == changes;
    if (!further)
        m_printReadAt = changes;
    const int options = (param.options & ~(ZEL_PRINT_TILES_FOLLOW | ZEL_PRINT_FURTHER_TILE)) |
        (param.tilesFollow ? ZEL_PRINT_TILES_FOLLOW : 0) | (further ? ZEL_PRINT_FURTHER_TILE : 0);
    zel_drawing *drawing = nullptr;
    const zel_result begun = zel_print_begin_drawing(m_document, qint64(page), extra, box, options, param.zoom,
                                                     boxes, boxCount, param.dpiY, param.dpiX, &drawing);
    // The engine reads the areas during the call only.
    zel_free(boxes);
    if (begun != 0 || !drawing)
        return nullptr;
    zel_pixmap *pixmap = finishDrawing(drawing, locker, "printPage");
    if (!pixmap)
        return nullptr;
    const long width = zel_pixmap_get_width(pixmap);
    const long height = zel_pixmap_get_height(pixmap);
    const long depth = zel_pixmap_get_depth(pixmap);
    const uchar *data = zel_pixmap_get_data(pixmap);
    QImage *image = depth == 2 ? createGreyImage(data, width, height) : createImage(data, width, height, depth);
    int originX = 0;
    int originY = 0;
    zel_pixmap_get_origin(pixmap, &originX, &originY);
    zel_drop_pixmap(m_document, pixmap);

    if (image && m_watermarkManager && m_watermarkManager->hasPrintWatermark()) {
        // Placed on the whole page, like running watermarks: a tile of a
        // large page gets its part of each watermark, not a copy of it.
        const QSize size = getPageSize(int(page));
        const double z = param.zoom;
        const QSizeF zoomed(qRound(size.width() * z), qRound(size.height() * z));
        drawWatermarks(image, m_watermarkManager->printWatermark(), int(page), param.zoom, QTransform(),
                       QPointF(originX, originY), zoomed);
    }
    return image;
}

template <typename Renumber> void MXDocumentPrivate_Ofd::renumberPages(Renumber renumber)
{
    // Called holding the engine lock: render threads read all of this.
    // A page printed in tiles may now be another under its number.
    m_changes.fetchAndAddRelease(1);
    QMap<int, fz_page_s *> cache;
    QVector<int> renumbered;
    for (auto it = m_pageCache.constBegin(); it != m_pageCache.constEnd(); ++it) {
        const int page = renumber(it.key());
        if (page > 0)
            cache.insert(page, it.value());
        else
            zel_drop_page(it.value());
        if (page > 0 && page != it.key() && it.value())
            renumbered.append(page);
    }
    m_pageCache = cache;
    // A loaded page under a new number is news to whoever keeps sizes by
    // number: it will not load again to say so.
    for (int page : qAsConst(renumbered))
        pageLoaded(page);
    // Hidden pages are hidden for what they show: they move with their
    // page, in the order they were hidden.
    QVector<int> hidden;
    hidden.reserve(m_hiddenPages.size());
    for (int page : qAsConst(m_hiddenPages)) {
        const int moved = renumber(page);
        if (moved > 0)
            hidden.append(moved);
    }
    m_hiddenPages = hidden;
    // Sizes are kept by page number (and the document's size is page 1's).
    forgetPageSizes();
}

bool MXDocumentPrivate_Ofd::deletePage(int page)
{
    MXDOC_DEBUG("deletePage", QStringLiteral("MXDocumentPrivate_Ofd deletePage(%1)").arg(page));
    QMutexLocker locker(&m_mutex);
    if (!m_document || zel_delete_page(m_document, page) != 0)
        return false;
    renumberPages([page](int k) { return k < page ? k : k == page ? 0 : k - 1; });
    m_pageCount -= 1;
    return true;
}

bool MXDocumentPrivate_Ofd::insertPage(int position, QSizeF size)
{
    MXDOC_DEBUG("insertPage", QStringLiteral("MXDocumentPrivate_Ofd insertPage(%1)").arg(position));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return false;
    fz_page_s *handle = zel_insert_page_with_box(m_document, position, 0.0f, 0.0f, float(size.width()),
                                                 float(size.height()));
    if (!handle)
        return false;
    renumberPages([position](int k) { return k < position ? k : k + 1; });
    // The new page's handle is cached as it is: announced as loaded, as it
    // will not load again.
    m_pageCache.insert(position, handle);
    m_pageCount += 1;
    pageLoaded(position);
    return true;
}

bool MXDocumentPrivate_Ofd::insertPage(int position, QString file, QString pages, QSizeF)
{
    MXDOC_DEBUG("insertPage", QStringLiteral("MXDocumentPrivate_Ofd insertPage(%1,%2,%3)")
                                  .arg(QString::number(position), file, pages));
    QMutexLocker locker(&m_mutex);
    m_insertError.clear();
    if (!m_document)
        return false;
    const zel_result rc =
        zel_insert_page_from_file(m_document, file.toUtf8().constData(), pages.toUtf8().constData(), position);
    if (rc != ZEL_OK) {
        char *why = zel_get_error_msg(m_document, rc);
        MXDOC_DEBUG("insertPage", QStringLiteral("MXDocumentPrivate_Ofd insertPage refused: %1")
                                      .arg(QString::fromUtf8(why)));
        // A file whose pages would make the document too large is the one
        // refusal the user can understand and act on (insert fewer pages).
        // The engine's own wording stays in the log: it is not the user's
        // language.
        if (rc == ZEL_ERROR_TOO_LARGE)
            m_insertError = QObject::tr("要插入的页面超出了文档的大小限制，未插入任何页面。");
        zel_free(why);
        return false;
    }
    const int count = zel_count_pages(m_document);
    const int added = count - m_pageCount;
    m_pageCount = count;
    // The inserted pages load on first use.
    renumberPages([position, added](int k) { return k < position ? k : k + added; });
    return true;
}

QString MXDocumentPrivate_Ofd::insertError() const
{
    return m_insertError;
}

bool MXDocumentPrivate_Ofd::movePage(int from, int to)
{
    MXDOC_DEBUG("movePage", QStringLiteral("MXDocumentPrivate_Ofd movePage(%1,%2)").arg(from).arg(to));
    if (from == to)
        return false;
    QMutexLocker locker(&m_mutex);
    if (!m_document || zel_move_page_to(m_document, from, to) != 0)
        return false;
    renumberPages([from, to](int k) {
        if (k == from)
            return to;
        if (from < to && k > from && k <= to)
            return k - 1;
        if (from > to && k >= to && k < from)
            return k + 1;
        return k;
    });
    return true;
}

bool MXDocumentPrivate_Ofd::urlInit()
{
    MXDOC_DEBUG("urlInit", QStringLiteral("MXDocumentPrivate_Ofd urlInit() start"));
    QMutexLocker locker(&m_mutex);
    if (m_document || zel_document_url_init(&m_document) != 0 || !m_document) {
        MXDOC_DEBUG("urlInit", QStringLiteral("MXDocumentPrivate_Ofd urlInit() fail"));
        return false;
    }
    m_drawnDocument.storeRelease(m_document);
    MXDOC_DEBUG("urlInit", QStringLiteral("MXDocumentPrivate_Ofd urlInit() end"));
    return true;
}

bool MXDocumentPrivate_Ofd::urlOpen()
{
    MXDOC_DEBUG("urlOpen", QStringLiteral("MXDocumentPrivate_Ofd urlOpen() start"));
    {
        QMutexLocker locker(&m_mutex);
        if (!m_document)
            return false;
        if (zel_document_url_open(m_document, m_fileName.toUtf8().constData()) != 0) {
            MXDOC_DEBUG("urlOpen", QStringLiteral("MXDocumentPrivate_Ofd urlOpen() Open fail"));
            return false;
        }
        if (zel_document_url_load(m_document) != 0) {
            MXDOC_DEBUG("urlOpen", QStringLiteral("MXDocumentPrivate_Ofd urlOpen() load fail"));
            return false;
        }
    }
    MXDOC_DEBUG("urlOpen", QStringLiteral("MXDocumentPrivate_Ofd urlOpen() end"));
    // Announced outside the lock: a listener may render at once.
    return MXDocumentPrivate::urlOpen();
}

bool MXDocumentPrivate_Ofd::urlAppendData(QByteArray &data)
{
    MXDOC_DEBUG("urlAppendData",
        QStringLiteral("MXDocumentPrivate_Ofd urlAppendData() status:%1").arg(urlStatus));
    MXDOC_DEBUG("urlAppendData",
        QStringLiteral("MXDocumentPrivate_Ofd urlAppendData() data length:%1").arg(data.size()));
    if (urlStatus == 2 && urlInit())
        urlStatus = 0;
    // Without a stream (it could not be made, or the document was closed)
    // the piece cannot be kept: the caller ends the load.
    zel_result result = ZEL_ERROR_ARGUMENT;
    {
        QMutexLocker locker(&m_mutex);
        if (m_document)
            result = zel_document_url_append_data(m_document, data.constData(), data.size());
    }
    if (result != 0)
        return false;
    if (urlStatus == 0 && urlOpen())
        urlStatus = 1;
    return true;
}

bool MXDocumentPrivate_Ofd::urlDownloadFinished()
{
    MXDOC_DEBUG(
        "urlDownloadFinished", QStringLiteral("MXDocumentPrivate_Ofd urlDownloadFinished() start"));
    QMutexLocker locker(&m_mutex);
    if (!m_document || zel_document_url_download_finished(m_document) != 0) {
        MXDOC_DEBUG("urlDownloadFinished",
            QStringLiteral("MXDocumentPrivate_Ofd urlDownloadFinished() fail"));
        return false;
    }
    zel_set_show_params(m_document, m_scale, float(m_rotate));
    m_pageCount = zel_count_pages(m_document);
    // Sizes asked for while the bytes were arriving belong to no document.
    forgetPageSizes();
    getDocPhysicalSize();
    MXDOC_DEBUG(
        "urlDownloadFinished", QStringLiteral("MXDocumentPrivate_Ofd urlDownloadFinished() end"));
    return true;
}
