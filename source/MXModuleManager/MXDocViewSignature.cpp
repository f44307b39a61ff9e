#include "MXDocViewSignature.h"

#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXMessageBox.h"
#include "MXPicture.h"
#include "MXSealRecords.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

template<typename T>
T *copyBytes(const T *bytes, long length)
{
    if (!bytes || length <= 0)
        return nullptr;
    // Freed with free() by stSignature::releaseSeal.
    auto *copy = static_cast<T *>(std::calloc(size_t(length) + 1, 1));
    if (copy)
        std::memcpy(copy, bytes, size_t(length));
    return copy;
}

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// A reader over the seal's picture bytes, which the caller keeps.
class PictureReader
{
public:
    PictureReader(const unsigned char *bytes, long length)
        : m_bytes(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(length)))
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        MXUtil_releaseImagePlugins(); // a picture of any kind
        m_reader.setDevice(&m_buffer);
    }
    QImageReader &reader() { return m_reader; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
};

} // namespace

MXDocViewSignature::MXDocViewSignature(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewSignature::~MXDocViewSignature()
{
    delete m_sign;
}

void MXDocViewSignature::setSimpleSign(const stSignature *sign)
{
    delete m_sign;
    m_sign = nullptr;
    m_pictureSize = QSize();
    m_pictureFormat.clear();
    if (!sign)
        return;
    auto *copy = new stCrossSignature;
    copy->functions = sign->functions;
    copy->sealData = copyBytes(sign->sealData, sign->sealDataLen);
    copy->sealDataLen = copy->sealData ? sign->sealDataLen : 0;
    copy->sealId = copyBytes(sign->sealId, sign->sealIdLen);
    copy->sealIdLen = copy->sealId ? sign->sealIdLen : 0;
    copy->picture = copyBytes(sign->picture, sign->pictureLen);
    copy->pictureLen = copy->picture ? sign->pictureLen : 0;
    copy->width = sign->width;
    copy->height = sign->height;
    copy->providerName = sign->providerName;
    copy->positionMode = sign->positionMode;
    copy->pageRange = sign->pageRange;
    m_sign = copy;
    // The size only: a small file may declare a huge picture.
    if (copy->picture && copy->pictureLen > 0 && copy->pictureLen <= INT_MAX) {
        PictureReader read(copy->picture, copy->pictureLen);
        m_pictureSize = read.reader().size();
        m_pictureFormat = read.reader().format();
    }
}

void MXDocViewSignature::setSimpleSign(const stCrossSignature *sign)
{
    setSimpleSign(static_cast<const stSignature *>(sign));
    if (!sign || !m_sign)
        return;
    m_sign->pageRangeKind = sign->pageRangeKind;
    m_sign->distributionKind = sign->distributionKind;
    m_sign->firstPageShare = sign->firstPageShare;
    m_sign->pageStep = sign->pageStep;
    m_sign->customList = sign->customList;
}

stSignature *MXDocViewSignature::getSimpleSign() const
{
    return m_sign;
}

QSizeF MXDocViewSignature::sealViewSize() const
{
    MXDocument *doc = m_view->getDoc();
    if (!m_sign || !doc)
        return QSizeF();
    const double zoom = doc->getScale();
    const double perMillimetre = 96.0 / 25.4;
    return QSizeF(qMax(0.0, double(m_sign->width)) * perMillimetre * zoom,
                  qMax(0.0, double(m_sign->height)) * perMillimetre * zoom);
}

bool MXDocViewSignature::pictureDecodable() const
{
    if (!m_pictureSize.isValid())
        return false;
    const qint64 pixels = qint64(m_pictureSize.width()) * m_pictureSize.height();
    const qint64 limit = MXDocument::maxPicturePixels();
    // A JPEG is decoded at an eighth of each side at the least, by the
    // engine as here.
    return pixels <= limit || (m_pictureFormat == "jpeg" && pixels / 64 <= limit);
}

QString MXDocViewSignature::pictureRefusal() const
{
    if (!m_sign || !m_pictureSize.isValid() || pictureDecodable())
        return QString();
    // The engine's words for the same refusal.
    return tr("印章图片有 %1 x %2 像素，超过 %3 像素的上限，未盖章")
        .arg(m_pictureSize.width())
        .arg(m_pictureSize.height())
        .arg(MXDocument::maxPicturePixels());
}

bool MXDocViewSignature::showsOutline() const
{
    const QSizeF size = sealViewSize();
    return !pictureDecodable() || size.width() > kMaxCursorSide || size.height() > kMaxCursorSide;
}

bool MXDocViewSignature::sealCursor(QCursor &cursor) const
{
    if (!m_sign || !m_sign->picture || m_sign->pictureLen <= 0)
        return false;
    const QSizeF size = sealViewSize();
    const QSize pixels(int(size.width()), int(size.height()));
    if (pixels.width() < 1 || pixels.height() < 1 || showsOutline()) {
        // Too large (or too small) for a cursor, or a picture that is not
        // decoded: the outline shows the seal.
        cursor = QCursor(Qt::CrossCursor);
        return true;
    }
    // Stamp pictures come at several pixels per millimetre: the reader
    // scales them smoothly, which keeps the thin ring and the lettering
    // readable at cursor size (and decodes a JPEG reduced).
    PictureReader read(m_sign->picture, m_sign->pictureLen);
    read.reader().setScaledSize(pixels);
    const QImage picture = read.reader().read();
    if (picture.isNull())
        return false;
    cursor = QCursor(QPixmap::fromImage(picture), pixels.width() / 2, pixels.height() / 2);
    return true;
}

void MXDocViewSignature::mousePressEvent(QMouseEvent *) {}

void MXDocViewSignature::mouseMoveEvent(QMouseEvent *event)
{
    m_mousePos = event->pos();
    m_mouseInside = true;
    if (showsOutline())
        m_view->viewport()->update();
}

void MXDocViewSignature::mouseDoubleClickEvent(QMouseEvent *) {}

void MXDocViewSignature::paint(QPainter &painter)
{
    const int tool = m_view->tool();
    if (!m_sign || !m_mouseInside || (tool != 4 && tool != 6))
        return;
    if (!showsOutline())
        return;
    const QSizeF size = sealViewSize();
    painter.save();
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(m_mousePos) - QPointF(size.width() / 2, size.height() / 2), size));
    painter.restore();
}

void MXDocViewSignature::mouseReleaseEvent(QMouseEvent *event)
{
    if (!event || event->button() == Qt::RightButton) {
        emit SignFinished();
        return;
    }
    MXDocument *doc = m_view->getDoc();
    const int tool = m_view->tool();
    if (!doc || !m_sign || (tool != 4 && tool != 6)) {
        emit SignFinished();
        return;
    }
    const int page = m_view->getPageNoByPos(event->pos());
    // A click between pages neither seals nor ends the tool.
    if (page < 1)
        return;
    const QString refused = pictureRefusal();
    if (!refused.isEmpty()) {
        MXMessageBox::information(m_view, tr("提示"), refused, MXMessageBox::Ok, MXMessageBox::Error);
        emit SignFinished();
        return;
    }
    const QSizeF size = sealViewSize();
    const double zoom = doc->getScale() > 0 ? doc->getScale() : 1.0;
    // Centred on the click in page units, so that a turned page gets the
    // seal upright on the page and still under the pointer.
    const QPointF centre = m_view->clientViewPosTophysicalPagePos(page, QPointF(event->pos()));
    const QSizeF half(size.width() / 2 / zoom, size.height() / 2 / zoom);
    QPoint topLeft(roundHalfUp(centre.x() - half.width()), roundHalfUp(centre.y() - half.height()));
    MXDocSignatureManager *seals = doc->getSignatureManager();
    if (!seals) {
        emit SignFinished();
        return;
    }
    // Both tools hand over the top-left of the outline, in page units: the
    // engine puts a seal's top (and the cross-page strips' top) there.
    const bool added = seals->addSignature(page, topLeft, m_sign, tool == 4 ? 0 : 1);
    if (!added) {
        emit SignFinished();
        return;
    }
    // A single seal changes its own page; the other placements any page.
    m_view->updateView(tool == 4 && m_sign->positionMode != SIGN_POSITION_PAGE_RANGE ? page : -1);
    if (tool == 6 || m_sign->positionMode != SIGN_POSITION_REPEATED)
        emit SignFinished();
}
