#include "MXDocumentPrivate_Ofd.h"

#include "MXDocTextManager.h"
#include "MXDocFormManager.h"
#include "MXDocument.h"
#include "MXFileDialog.h"

#include "zel.h"

#include <QMutexLocker>

#define MXDOC_LOG_SOURCE "MXDocumentPrivate_Ofd"
#include "MXDocLog_p.h"

MXDocumentPrivate_Ofd::MXDocumentPrivate_Ofd(MXDocument *owner)
    : MXDocumentPrivate(owner)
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
    MXDOC_DEBUG("open", QStringLiteral("MXDocumentPrivate_Ofd open(%1,%2)").arg(path, mxdocBool(isUrl)));
    if (isUrl) {
        // Documents on web servers are not streamed into the engine by this
        // build; the facade refuses them before they get here.
        return false;
    }
    return loadFile(path);
}

bool MXDocumentPrivate_Ofd::loadFile(const QString &path)
{
    MXDOC_DEBUG("loadFile", QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) start").arg(path));
    QMutexLocker locker(&m_mutex);
    if (path.isEmpty())
        return false;
    // A loaded document is never replaced: a new open makes a new object.
    if (m_document)
        return false;

    const QByteArray utf8 = path.toUtf8();
    const zel_result result = zel_open_document(utf8.constData(), &m_document, 0);
    if (result == 0 && m_document) {
        zel_set_show_params(m_document, m_scale, float(m_rotate));
        m_pageCount = zel_count_pages(m_document);
        MXDOC_DEBUG("loadFile", QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) end").arg(path));
        return true;
    }
    if (m_document) {
        // A failure must not leave a half-open handle behind.
        zel_close_document(m_document);
        m_document = nullptr;
    }
    MXDOC_DEBUG("loadFile", QStringLiteral("MXDocumentPrivate_Ofd loadFile(%1) fail").arg(path));
    return false;
}

bool MXDocumentPrivate_Ofd::save()
{
    MXDOC_DEBUG("save", QStringLiteral("MXDocumentPrivate_Ofd save():%1").arg(m_fileName));
    if (!m_document)
        return false;
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        result = zel_save_document(m_document);
    }
    if (result != 0)
        return false;
    changeDocStatus(false);
    return true;
}

bool MXDocumentPrivate_Ofd::saveAs(const QString &name)
{
    MXDOC_DEBUG("saveAs", QStringLiteral("MXDocumentPrivate_Ofd save(%1):%2").arg(name, m_fileName));
    if (!m_document)
        return false;
    if (MXUtil_isWebFile(name)) {
        // Saving to a web address means uploading, which this build does
        // not do; nothing is written.
        MXDOC_INFO("saveAs", QStringLiteral("MXDocumentPrivate_Ofd save(%1) fail(upload not available)").arg(name));
        return false;
    }
    // The engine writes local files: a "file:" URL or a relative path is
    // handed over as the file it names.
    const QString target = MXDocument::toLocalFilePath(name);
    if (target.isEmpty())
        return false;
    zel_result result;
    {
        QMutexLocker locker(&m_mutex);
        const QByteArray utf8 = target.toUtf8();
        result = zel_saveas_document(m_document, utf8.constData());
    }
    if (result != 0)
        return false;
    changeDocStatus(false);
    return true;
}

void MXDocumentPrivate_Ofd::close()
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocumentPrivate_Ofd close():%1").arg(m_fileName));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return;
    for (fz_page_s *page : qAsConst(m_pageCache))
        zel_drop_page(page);
    m_pageCache.clear();
    if (m_textManager)
        m_textManager->searchEnd();
    // A template page still open would outlive its document in the engine.
    if (m_formManager)
        m_formManager->close();
    zel_close_document(m_document);
    m_document = nullptr;
}

zel_document_s *MXDocumentPrivate_Ofd::document()
{
    MXDOC_DEBUG("document", QStringLiteral("MXDocumentPrivate_Ofd document()"));
    return m_document;
}

fz_page_s *MXDocumentPrivate_Ofd::getPageData(int page)
{
    if (!m_document || page < 1 || page > m_pageCount)
        return nullptr;
    fz_page_s *handle = m_pageCache.value(page);
    if (handle)
        return handle;
    handle = zel_load_page(m_document, page);
    m_pageCache.insert(page, handle);
    if (handle)
        pageLoaded(page);
    return handle;
}

QRect MXDocumentPrivate_Ofd::getPageBox(int page, enBoxType box)
{
    if (!m_document)
        return QRect();
    int32_t edges[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(m_document, page, int(box), edges) != 0)
        return QRect();
    return QRect(QPoint(edges[0], edges[1]), QSize(edges[2] - edges[0], edges[3] - edges[1]));
}

QSize MXDocumentPrivate_Ofd::getPageSize(int page)
{
    const QRect box = getPageBox(page, BOX_PAGE);
    return box.isNull() ? QSize(-1, -1) : box.size();
}

QSize MXDocumentPrivate_Ofd::getDocPhysicalSize()
{
    if (!m_document)
        return QSize(-1, -1);
    int w = 0;
    int h = 0;
    if (zel_get_physical_box(m_document, nullptr, nullptr, &w, &h) != 0)
        return QSize(-1, -1);
    return QSize(w, h);
}

float MXDocumentPrivate_Ofd::pxConvertToMM(float px)
{
    return zel_ofd_px_to_mm(m_document, px);
}

float MXDocumentPrivate_Ofd::mmConvertToPx(float mm)
{
    return zel_ofd_mm_to_px(m_document, mm);
}

void MXDocumentPrivate_Ofd::setScale(float scale)
{
    if (m_document)
        m_scale = scale;
}

void MXDocumentPrivate_Ofd::setRotate(int rotate)
{
    if (m_document)
        m_rotate = rotate;
}

// Page pictures, properties, metadata, fonts, view preferences and
// templates are not offered by this build yet: each answers as a document
// without that information does.
QImage *MXDocumentPrivate_Ofd::getPageImage(int, QRectF) { return nullptr; }
QImage *MXDocumentPrivate_Ofd::getThumbnail(int, float) { return nullptr; }
QImage *MXDocumentPrivate_Ofd::printPage(long, const stPrintParam &) { return nullptr; }
QVariant MXDocumentPrivate_Ofd::getDocProperty(QString, int) { return QVariant(); }
void MXDocumentPrivate_Ofd::setDocProperty(QString, QVariant, int) {}
QString MXDocumentPrivate_Ofd::getDocumentMetaData(const QString &) { return QString(); }
void MXDocumentPrivate_Ofd::getDocumentMetaDataByIndex(int, QString &, QString &) {}
void MXDocumentPrivate_Ofd::setDocumentMetaData(const QString &, const QString &) {}
void MXDocumentPrivate_Ofd::deleteDocumentMetaDataByIndex(int) {}
void MXDocumentPrivate_Ofd::deleteDocumentMateData(const QString &) {}
int MXDocumentPrivate_Ofd::getDocumentMetaDataCount() { return 0; }
QList<MXFontInfo> MXDocumentPrivate_Ofd::getFontInfo() { return QList<MXFontInfo>(); }
int MXDocumentPrivate_Ofd::getBackgroundTemplateCount() { return 0; }
int MXDocumentPrivate_Ofd::getForegroundTemplateCount() { return 0; }
bool MXDocumentPrivate_Ofd::setTemplateVisible(int, bool, bool) { return false; }
bool MXDocumentPrivate_Ofd::getBodyVisible(int) { return true; }
void MXDocumentPrivate_Ofd::setBodyVisible(int, bool) {}
int MXDocumentPrivate_Ofd::getDocPageMode() { return 1; }
int MXDocumentPrivate_Ofd::getDocPageLayout() { return 0; }
int MXDocumentPrivate_Ofd::getDocTabDisplay() { return 0; }
bool MXDocumentPrivate_Ofd::docHideToolbar() { return false; }
bool MXDocumentPrivate_Ofd::docHideMenubar() { return false; }
bool MXDocumentPrivate_Ofd::docHideWindowUI() { return false; }
int MXDocumentPrivate_Ofd::getDocZoomMode() { return 0; }
float MXDocumentPrivate_Ofd::getDocZoom() { return 1.0f; }

// Web documents are not streamed into the engine by this build.
bool MXDocumentPrivate_Ofd::urlAppendData(QByteArray &) { return false; }
bool MXDocumentPrivate_Ofd::urlDownloadFinished() { return false; }
