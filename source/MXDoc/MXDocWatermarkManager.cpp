/*
 * Keeps a document's running and print watermarks in two lists, and paints a single watermark onto
 * a page picture for preview. Every access to the lists holds the document's engine lock, and the
 * getters return copies, so callers can go on using them after the lock is released. The preview
 * uses neither the lists nor the lock.
 */
#include "MXDocWatermarkManager.h"

#define MXDOC_LOG_SOURCE "MXDocWatermarkManager"
#include "MXDocEngineLocker.h"
#include "MXDocLog_p.h"
#include "MXDocWatermarkPainter_p.h"
#include "MXDocument.h"

#include <QImage>
#include <QPainter>

// The document is also the QObject parent, so it deletes the manager along with itself.
MXDocWatermarkManager::MXDocWatermarkManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocWatermarkManager::~MXDocWatermarkManager() = default;

bool MXDocWatermarkManager::isTextTooLong(const QString &text)
{
    // A text never has more characters than UTF-16 units, so a short size settles it without
    // counting.
    if (text.size() <= kMaxTextLength)
        return false;
    // Characters, as the engine counts them: a pair of surrogates is one.
    int chars = 0;
    for (int i = 0; i < text.size(); ++i) {
        // The second half of a pair is skipped, but a lone surrogate counts. A text one unit over
        // the limit that contains one pair comes out exactly at the limit and passes.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) && ++chars > kMaxTextLength)
            return true;
    }
    return false;
}

bool MXDocWatermarkManager::refusesText(const stWatermarkParam &param)
{
    // The length matters only for kind 0; other kinds pass whatever their text holds.
    if (param.kind != 0 || !isTextTooLong(param.text))
        return false;
    MXDOC_INFO("addWatermark", QStringLiteral("a watermark text of %1 characters, more than %2")
                                   .arg(param.text.size())
                                   .arg(kMaxTextLength));
    return true;
}

// False means that neither list changed: the text was too long, or the type was DocumentWatermark,
// which has no list here.
bool MXDocWatermarkManager::addWatermark(const stWatermarkParam &param, MXDocWatermarkManager::WatermarkType type)
{
    MXDOC_DEBUG("addWatermark", QStringLiteral("MXDocWatermarkManager addWatermark(%1)").arg(int(type)));
    if (refusesText(param))
        return false;
    MXDocEngineLocker locker(m_doc);
    switch (type) {
    case DocumentWatermark:
        return false;
    case RunningWatermark:
        m_runningWatermarks.append(param);
        return true;
    default:
        // Any list type beyond the running one counts as a print watermark.
        m_printWatermarks.append(param);
        return true;
    }
}

// Paints into the caller's picture, which may come back in another format; a null picture is left
// alone.
void MXDocWatermarkManager::drawPreview(QImage &page, const stWatermarkParam &param, float zoom)
{
    if (page.isNull())
        return;
    // The painter's exact-pixel roads take these two formats only; the
    // page pictures of the document come in the first.
    if (page.format() != QImage::Format_RGB32 && page.format() != QImage::Format_ARGB32_Premultiplied)
        page = page.convertToFormat(QImage::Format_RGB32);
    const MXDocWatermarkPainter painter(QTransform(), QPointF(), QSizeF(page.size()), zoom);
    QPainter device(&page);
    painter.paint(device, param);
}

bool MXDocWatermarkManager::hasRunningWatermark() const
{
    MXDocEngineLocker locker(m_doc);
    return !m_runningWatermarks.isEmpty();
}

QList<stWatermarkParam> MXDocWatermarkManager::runningWatermark() const
{
    MXDocEngineLocker locker(m_doc);
    return m_runningWatermarks;
}

void MXDocWatermarkManager::clearRunningWatermark()
{
    MXDocEngineLocker locker(m_doc);
    m_runningWatermarks.clear();
}

bool MXDocWatermarkManager::hasPrintWatermark() const
{
    MXDocEngineLocker locker(m_doc);
    return !m_printWatermarks.isEmpty();
}

QList<stWatermarkParam> MXDocWatermarkManager::printWatermark() const
{
    MXDocEngineLocker locker(m_doc);
    return m_printWatermarks;
}

void MXDocWatermarkManager::clearPrintWatermark()
{
    MXDocEngineLocker locker(m_doc);
    m_printWatermarks.clear();
}
