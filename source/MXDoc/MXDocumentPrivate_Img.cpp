/*
 * Answers the document interface for a plain picture file. Page image, thumbnail and print
 * requests meet in decodedImage(), which decodes at the first request and keeps the result in
 * m_image. Local pictures are read from their path, downloaded ones from the bytes that
 * urlAppendData() has gathered in m_imageData. The m_decoded flag links these parts: open() and
 * new bytes clear it, and the next request then decodes again. Since open() drops the gathered
 * bytes, it has to come before the first piece of a download.
 */
#include "MXDocumentPrivate_Img.h"

#include "MXDocument.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#define MXDOC_LOG_SOURCE "MXDocumentPrivate_Img"
#include "MXDocLog_p.h"
#include "MXPicture.h"

MXDocumentPrivate_Img::MXDocumentPrivate_Img(MXDocument *doc)
    : MXDocumentPrivate(doc)
{
}

MXDocumentPrivate_Img::~MXDocumentPrivate_Img() = default;

// Only the name decides, not the content: "a.JPG" gives 3, while "a.jpg?x=1" has the suffix
// "jpg?x=1" and gives 2, as a name without a suffix does.
int MXDocumentPrivate_Img::fileFormat()
{
    // The file name is read as a path, so a query after a web address's
    // suffix belongs to the suffix.
    const QString suffix = QFileInfo(m_fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg"))
        return 3;
    if (suffix == QLatin1String("bmp"))
        return 4;
    return 2;
}

// Reads nothing and cannot fail: a missing or damaged picture shows only later, as a null image
// from decodedImage().
bool MXDocumentPrivate_Img::open(QString, bool)
{
    m_imageData.clear();
    m_image = QImage();
    m_decoded = false;
    return true;
}

void MXDocumentPrivate_Img::close() {}
bool MXDocumentPrivate_Img::save() { return false; }
bool MXDocumentPrivate_Img::saveAs(const QString &) { return false; }
// The size is an invalid QSize, so the picture's real dimensions have to be taken from the
// returned image.
QSize MXDocumentPrivate_Img::getPageSize(int) { return getDocPhysicalSize(); }
QRect MXDocumentPrivate_Img::getPageBox(int page, enBoxType) { return QRect(QPoint(0, 0), getPageSize(page)); }
QSize MXDocumentPrivate_Img::getDocPhysicalSize() { return QSize(-1, -1); }

const QImage &MXDocumentPrivate_Img::decodedImage()
{
    if (m_decoded)
        return m_image;
    // Set before the work, so that a failed or refused decoding is remembered too and a broken
    // picture is not read again at each request.
    m_decoded = true;
    m_image = QImage();

    // The buffer refers to m_imageData without copying it, and is declared before the reader so
    // that it outlives it.
    QBuffer buffer(&m_imageData);
    MXUtil_releaseImagePlugins(); // a picture of any kind
    QImageReader reader;
    if (m_isUrl) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        // The local file behind the name ("file:" URLs and relative paths
        // resolved when the document was opened).
        reader.setFileName(m_localPath.isEmpty() ? m_fileName : m_localPath);
    }
    // A small file may declare a huge picture: look at the declared size
    // before letting the decoder allocate it.
    const QSize declared = reader.size();
    // The product is taken in 64 bits: 50000 x 50000 is 2500000000, too large for an int. A format
    // that cannot tell its size beforehand gives an invalid one and goes on to the decoder.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MXDocument::maxPicturePixels()) {
        MXDOC_INFO("decodedImage", QStringLiteral("MXDocumentPrivate_Img image too large: %1x%2")
                                       .arg(declared.width()).arg(declared.height()));
        return m_image;
    }
    if (!reader.read(&m_image))
        m_image = QImage();
    return m_image;
}

// The caller owns the new QImage. It shares its pixels with m_image until one of them is written
// to, so the copy is cheap; it may be a null image.
QImage *MXDocumentPrivate_Img::getPageImage(int, QRectF) { return new QImage(decodedImage()); }
QImage *MXDocumentPrivate_Img::getThumbnail(int, float) { return new QImage(decodedImage()); }
QImage *MXDocumentPrivate_Img::printPage(long, const stPrintParam &) { return new QImage(decodedImage()); }
void MXDocumentPrivate_Img::setScale(float) {}
void MXDocumentPrivate_Img::setRotate(int) {}
QVariant MXDocumentPrivate_Img::getDocProperty(QString, int) { return QVariant(); }
void MXDocumentPrivate_Img::setDocProperty(QString, QVariant, int) {}
QString MXDocumentPrivate_Img::getDocumentMetaData(const QString &) { return QString(); }
void MXDocumentPrivate_Img::getDocumentMetaDataByIndex(int, QString &, QString &) {}
void MXDocumentPrivate_Img::setDocumentMetaData(const QString &, const QString &) {}
void MXDocumentPrivate_Img::deleteDocumentMetaDataByIndex(int) {}
void MXDocumentPrivate_Img::deleteDocumentMateData(const QString &) {}
int MXDocumentPrivate_Img::getDocumentMetaDataCount() { return 0; }
float MXDocumentPrivate_Img::pxConvertToMM(float) { return 0.0f; }
float MXDocumentPrivate_Img::mmConvertToPx(float) { return 0.0f; }
QList<MXFontInfo> MXDocumentPrivate_Img::getFontInfo() { return QList<MXFontInfo>(); }
int MXDocumentPrivate_Img::getBackgroundTemplateCount() { return 0; }
int MXDocumentPrivate_Img::getForegroundTemplateCount() { return 0; }
bool MXDocumentPrivate_Img::setTemplateVisible(int, bool, bool) { return false; }
bool MXDocumentPrivate_Img::getBodyVisible(int) { return true; }
void MXDocumentPrivate_Img::setBodyVisible(int, bool) {}
int MXDocumentPrivate_Img::getDocPageMode() { return 0; }
int MXDocumentPrivate_Img::getDocPageLayout() { return 0; }
int MXDocumentPrivate_Img::getDocTabDisplay() { return 0; }
bool MXDocumentPrivate_Img::docHideToolbar() { return false; }
bool MXDocumentPrivate_Img::docHideMenubar() { return false; }
bool MXDocumentPrivate_Img::docHideWindowUI() { return false; }
int MXDocumentPrivate_Img::getDocZoomMode() { return 0; }
float MXDocumentPrivate_Img::getDocZoom() { return 1.0f; }

bool MXDocumentPrivate_Img::urlAppendData(QByteArray &data)
{
    m_imageData.append(data);
    m_decoded = false; // decode the longer picture on the next request
    return true;
}

bool MXDocumentPrivate_Img::urlDownloadFinished() { return true; }
