// Trace watermarks and bar codes of a document frame: watermark requests
// built from what the embedding page hands over, given to the document's
// watermark manager, and the pictures they carry read within bounds.

#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXBarCode.h"
#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXDocWatermarkManager.h"
#include "MXFileDialog.h"
#include "MXPicture.h"
#include "MXShellLog_p.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPixmap>
#include <QXmlStreamReader>

#include <errno.h>

namespace {

void warn(const char *function, const QString &message)
{
    MXLOG_WARN(mxshellLogLine(function, __LINE__, message));
}

// One trace watermark as the "parameter" elements describe it.  Whatever
// they leave out keeps these start values: a centred, opaque, upright text
// of 12 points in the default colour, blended with the page, on every page
// (a watermark is drawn only on the pages its page text names, and a trace
// mark that names none would show nowhere).
struct TrackInfo
{
    TrackInfo()
    {
        param.kind = 0;
        param.anchor = 0;
        param.xOffset = 0;
        param.yOffset = 0;
        param.opacity = 1.0f;
        param.scale = 1.0f;
        param.rotation = 0.0f;
        param.color = QColor();
        param.pages = QStringLiteral("all");
        param.fontSize = 12;
        param.inverse = true;
    }

    stWatermarkParam param;
    bool printable = false;
};

// Applies one parameter: its "name" (any case) selects the field, its
// "value" sets it.  When an attribute is written twice, the last counts.
void applyParameter(TrackInfo &info, const QXmlStreamAttributes &attributes)
{
    QString name;
    QString value;
    bool named = false;
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == QLatin1String("name")) {
            name = attribute.value().toString().toLower();
            named = true;
        } else if (attribute.qualifiedName() == QLatin1String("value")) {
            value = attribute.value().toString();
        }
    }
    if (!named)
        return;
    stWatermarkParam &p = info.param;
    const int number = value.toInt(); // base 10; not a number gives 0
    if (name == QLatin1String("type"))
        p.kind = number;
    else if (name == QLatin1String("alignmode"))
        p.anchor = number;
    else if (name == QLatin1String("offsetx"))
        p.xOffset = number;
    else if (name == QLatin1String("offsety"))
        p.yOffset = number;
    else if (name == QLatin1String("alpha"))
        p.opacity = number * 0.01f;
    else if (name == QLatin1String("scale"))
        p.scale = number * 0.01f;
    else if (name == QLatin1String("rotate"))
        p.rotation = float(number);
    else if (name == QLatin1String("color"))
        p.color.setNamedColor(value); // a name it does not know leaves it invalid
    else if (name == QLatin1String("pages"))
        p.pages = value;
    else if (name == QLatin1String("creator"))
        p.creator = value;
    else if (name == QLatin1String("text"))
        p.text = value;
    else if (name == QLatin1String("fontname"))
        p.fontFamily = value;
    else if (name == QLatin1String("fontsize"))
        p.fontSize = number;
    else if (name == QLatin1String("printable"))
        info.printable = number == 1;
    else if (name == QLatin1String("img")) {
        // A path, cut at a NUL as a C string would be.
        const QString path = QString::fromUtf8(value.toUtf8().constData());
        QString why;
        const QImage picture = MXFramePicture::loadFile(path, &why);
        if (picture.isNull())
            warn("MXFixedChildFrame::addTrackInfo",
                QStringLiteral("MXFixedChildFrame::addTrackInfo: picture %1 refused: %2")
                    .arg(path, why));
        else
            p.picture = QPixmap::fromImage(picture);
    }
}

// Reads the parameters up to the end or the first error.  An element that
// was being read when the error came (a repeated attribute is one) still
// gives the attributes read so far.
TrackInfo readTrackInfo(const QString &xml)
{
    TrackInfo info;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if ((token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Invalid)
            && reader.name() == QLatin1String("parameter"))
            applyParameter(info, reader.attributes());
        if (token == QXmlStreamReader::Invalid)
            break;
    }
    return info;
}

// Picture data within the bounds; the size comes first, so that a small
// file claiming a huge picture is refused before anything is decoded.
QImage readBounded(QIODevice *device, QString *why)
{
    MXUtil_releaseImagePlugins(); // a picture of any kind
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
        *why = reader.canRead() ? QStringLiteral("the picture does not tell its size")
                                : QStringLiteral("not a picture");
        return QImage();
    }
    if (size.width() > MXFramePicture::kMaxSide || size.height() > MXFramePicture::kMaxSide) {
        *why = QStringLiteral("%1 x %2 pixels, more than %3 a side")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(MXFramePicture::kMaxSide);
        return QImage();
    }
    QImage image;
    if (!reader.read(&image)) {
        *why = reader.errorString();
        return QImage();
    }
    if (image.width() > MXFramePicture::kMaxSide || image.height() > MXFramePicture::kMaxSide) {
        *why = QStringLiteral("larger than it said");
        return QImage();
    }
    return image;
}

} // namespace

QImage MXFramePicture::loadData(const QByteArray &data, QString *why)
{
    if (data.size() > kMaxBytes) {
        *why = QStringLiteral("more than 8 MiB");
        return QImage();
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readBounded(&buffer, why);
}

QImage MXFramePicture::loadFile(const QString &path, QString *why)
{
    // Only a regular file, opened as one (a look by name first and an open
    // by name after would let a FIFO in between, which holds the open, or
    // a device, which never ends).  One byte past the bound tells a file
    // that is too large (even one that grew since it was looked at).
    QByteArray data;
    switch (MXUtil_readFileHead(path, int(kMaxBytes + 1), &data)) {
    case MXFileHead::NotRegular:
        *why = QStringLiteral("not a regular file");
        return QImage();
    case MXFileHead::Failed:
        *why = qt_error_string(errno);
        return QImage();
    default:
        return loadData(data, why);
    }
}

void MXFixedChildFrame::addTrackInfo(const QString &xml)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::addTrackInfo",
        QStringLiteral("MXFixedChildFrame::addTrackInfo: %1").arg(xml));
    MXDocWatermarkManager *manager = d->watermarksForView();
    if (!manager)
        return;
    const TrackInfo info = readTrackInfo(xml);
    if (!manager->addWatermark(info.param, MXDocWatermarkManager::RunningWatermark))
        warn("MXFixedChildFrame::addTrackInfo",
            QStringLiteral("MXFixedChildFrame::addTrackInfo: refused on screen"));
    if (info.printable && !manager->addWatermark(info.param, MXDocWatermarkManager::PrintWatermark))
        warn("MXFixedChildFrame::addTrackInfo",
            QStringLiteral("MXFixedChildFrame::addTrackInfo: refused in print"));
    d->repaint(-1, true);
}

void MXFixedChildFrame::clearTrackInfo()
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO(
        "MXFixedChildFrame::clearTrackInfo", QStringLiteral("MXFixedChildFrame::clearTrackInfo"));
    MXDocWatermarkManager *manager = d->watermarksForView();
    if (!manager)
        return;
    manager->clearRunningWatermark();
    manager->clearPrintWatermark();
    d->repaint(-1, true);
}

void MXFixedChildFrame::addBarCode(
    QString imgFile, int pageNo, int x, int y, int, int, int alpha, bool isBarCode, int rotate)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::addBarCode",
        QStringLiteral("MXFixedChildFrame::addBarCode: %1 %2 %3 %4 %5 %6 %7")
            .arg(imgFile)
            .arg(pageNo)
            .arg(x)
            .arg(y)
            .arg(alpha)
            .arg(isBarCode)
            .arg(rotate));
    MXDocWatermarkManager *manager = d->watermarksForView();
    if (!manager)
        return;

    QImage picture;
    QString why;
    if (isBarCode) {
        MXBarCode code;
        const QByteArray png
            = QByteArray::fromBase64(code.GetBarCodeBase64(imgFile, MXBarCode::PDF417, QString()));
        if (png.isEmpty())
            why = QStringLiteral("no bar code for this text");
        else
            picture = MXFramePicture::loadData(png, &why);
    } else {
        picture = MXFramePicture::loadFile(imgFile, &why);
    }
    if (picture.isNull()) {
        warn("MXFixedChildFrame::addBarCode",
            QStringLiteral(
                "MXFixedChildFrame::addBarCode: nothing added, the picture did not load: %1")
                .arg(why));
        return;
    }

    // A picture at the page's top-left corner moved by (x, y), on that page
    // only.
    stWatermarkParam param;
    param.kind = 1;
    param.anchor = 5;
    param.xOffset = x;
    param.yOffset = y;
    param.opacity = alpha * 0.01f;
    param.scale = 1.0f;
    param.rotation = float(rotate);
    param.color = QColor();
    param.pages = QString::number(pageNo);
    param.inverse = true;
    param.picture = QPixmap::fromImage(picture);
    if (!manager->addWatermark(param, MXDocWatermarkManager::DocumentWatermark)) {
        warn("MXFixedChildFrame::addBarCode",
            QStringLiteral("MXFixedChildFrame::addBarCode: the document refused the watermark"));
        return;
    }
    d->repaint(pageNo, false);
}

void MXFixedChildFrame::addTextAnnot(
    int pageNo, QString text, QString fontName, QString fontSize, int x, int y, QString color)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::addTextAnnot",
        QStringLiteral("MXFixedChildFrame::addTextAnnot: %1 %2 %3 %4 %5 %6")
            .arg(pageNo)
            .arg(fontName, fontSize)
            .arg(x)
            .arg(y)
            .arg(color));
    if (!d->doc || !d->view)
        return;
    MXDocAnnotManager *annots = d->doc->getAnnotManager();
    if (!annots)
        return;
    bool ok = false;
    const int points = fontSize.trimmed().toInt(&ok, 10);
    if (!ok || points <= 0) {
        warn("MXFixedChildFrame::addTextAnnot",
            QStringLiteral("MXFixedChildFrame::addTextAnnot: nothing added, font size \"%1\"").arg(fontSize));
        return;
    }

    // The style of a text box typed by the user, in the caller's font and
    // colour.
    stAnnotation style;
    style.type = ANNOT_TEXT;
    style.creator = QString();
    style.textLines = QStringList{text};
    QColor textColor;
    textColor.setNamedColor(color);
    style.textColor = textColor;
    style.fillColor = QColor(234, 234, 234);
    style.fontFamily = fontName;
    style.fontSize = points;
    style.bold = false;
    style.italic = false;
    style.reserved = false;
    style.lineWidth = 2;
    style.opacity = 0;
    style.strokeColor = QColor(255, 0, 0, 255);

    // The box: the text's bounding rectangle in that font from the point,
    // with room below.
    QFont font(fontName);
    font.setPointSize(points);
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    const QPoint first(x, y);
    const QPoint second(x + bounds.width(), y + bounds.height() + 5);

    // The record lives only for this call; a style the page view set
    // before is given back afterwards.
    stAnnotation *before = annots->getAnnotationArg();
    annots->setAnnotationArg(&style);
    annots->addAnnotation({first, second}, pageNo);
    annots->setAnnotationArg(before);
    d->repaint(pageNo, false);
}
