// Watermarks and pictures the embedding page puts on the OFD window's
// document: a text printed over every page, a text or a picture written
// into the document.  Pictures from outside are read within the frame's
// bounds, their size checked before a pixel is decoded.

#include "OfdChildFrame.h"

#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFixedChildFrame_p.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXWaterMarkDialog.h"

#include <QPixmap>

namespace {

// The constants stand first for a reason: qMin(1, NaN) hands back its second argument, NaN, and
// qMax(0, NaN) its first, 0. With the operands of qMin swapped, NaN would come out as 1, fully
// opaque.
float clampedOpacity(float opacity)
{
    // NaN falls to 0.
    return qMax(0.0f, qMin(1.0f, opacity));
}

} // namespace

// Fills only the anchor and the two offsets of param; the caller sets the rest. For example, x 20
// and y 40 give anchor 6 with offsets 20 and -40, and x -1 with y 40 gives anchor 4 with offsets 0
// and -40.
void OfdChildFrame::placeScriptWatermark(int x, int y, stWatermarkParam *param)
{
    // -1 stands for "not given".
    if (x == -1 && y == -1) {
        param->anchor = 0; // centre
        param->xOffset = 0;
        param->yOffset = 0;
    } else if (x == -1) {
        param->anchor = 4; // bottom centre, y above the bottom edge
        param->xOffset = 0;
        // The page counts y upwards from the bottom edge, so the sign is turned to lift the mark
        // instead of pushing it down.
        param->yOffset = -y;
    } else if (y == -1) {
        param->anchor = 1; // left middle
        param->xOffset = x;
        param->yOffset = 0;
    } else {
        param->anchor = 6; // bottom left
        param->xOffset = x;
        param->yOffset = -y;
    }
}

// A null pixmap means refusal. why is written without a check, so the caller must pass a valid
// pointer.
QPixmap OfdChildFrame::scriptPicture(const QString &path, int width, int height, QString *why)
{
    // Runs before the file is opened, so an absurd target size costs no reading. Zero passes
    // because it asks for the picture's own side.
    if (width < 0 || height < 0 || width > MXFramePicture::kMaxSide || height > MXFramePicture::kMaxSide) {
        *why = QStringLiteral("size %1 x %2 outside 0..%3").arg(width).arg(height).arg(MXFramePicture::kMaxSide);
        return QPixmap();
    }
    const QImage image = MXFramePicture::loadFile(path, why);
    if (image.isNull())
        return QPixmap();
    // A side given as 0 keeps the picture's own; the aspect ratio is not
    // kept.
    const QSize target(width ? width : image.width(), height ? height : image.height());
    // A 400 x 300 picture asked for as 0 x 100 becomes 400 x 100. Equal sizes skip the scaling.
    const QImage scaled
        = target == image.size() ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return QPixmap::fromImage(scaled);
}

QString OfdChildFrame::scriptCreator() const
{
    // The user's name, as the pen signs annotations; never the computer's.
    return m_frame ? m_frame->getUserName() : MXWaterMarkDialog::homeUserName();
}

// The common last step of the three script calls. kind carries a WatermarkType as a plain number
// and is cast back here. False means no document, no watermark manager, or a refusal by the
// manager.
bool OfdChildFrame::addScriptWatermark(const stWatermarkParam &param, int kind)
{
    MXDocument *doc = getDoc();
    MXDocWatermarkManager *marks = doc ? doc->getWatermarkManager() : nullptr;
    if (!marks)
        return false;
    if (!marks->addWatermark(param, MXDocWatermarkManager::WatermarkType(kind))) {
        MXFRAME_INFO("OfdChildFrame::addScriptWatermark",
            QStringLiteral("OfdChildFrame: the document refused the watermark"));
        return false;
    }
    // Redraws only once the mark is accepted; a window without a view still reports success.
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    return true;
}

bool OfdChildFrame::PrintWaterMark(QString strContent, QString strFName, int nFSize, int nFRColor, int nFGColor,
    int nFBColor, int nRoate)
{
    MXFRAME_INFO("OfdChildFrame::PrintWaterMark",
        QStringLiteral("OfdChildFrame::PrintWaterMark strContent(%1) strFName(%2)").arg(strContent, strFName));
    if (!getDoc())
        return false;
    stWatermarkParam param;
    param.kind = 0;
    param.anchor = 0;
    param.xOffset = 0;
    param.yOffset = 0;
    param.opacity = 0.5f;
    param.scale = 1.0f;
    param.rotation = float(nRoate);
    // QColor turns invalid when a component lies outside 0..255, so each is bounded first: 300
    // becomes 255 and -5 becomes 0.
    param.color = QColor(qBound(0, nFRColor, 255), qBound(0, nFGColor, 255), qBound(0, nFBColor, 255), 255);
    param.pages = QStringLiteral("all");
    param.creator = scriptCreator();
    param.text = strContent;
    param.fontFamily = strFName;
    param.fontSize = nFSize;
    param.inverse = true;
    // Kept for printing only; the document does not change.
    return addScriptWatermark(param, MXDocWatermarkManager::PrintWatermark);
}

bool OfdChildFrame::WateMark(
    int startPage, int endPage, QString text, int nstork, int fontSize, int rotate, bool back, int x, int y)
{
    MXFRAME_INFO("OfdChildFrame::WateMark", QStringLiteral("OfdChildFrame::WateMark text(%1)").arg(text));
    if (!getDoc())
        return false;
    stWatermarkParam param;
    param.kind = 0;
    placeScriptWatermark(x, y, &param);
    // nstork is a percentage: 50 gives 0.5, and 150 is cut to 1.0.
    param.opacity = clampedOpacity(nstork / 100.0f);
    param.scale = 1.0f;
    param.rotation = float(rotate);
    param.color = QColor(0, 0, 0);
    // The two page numbers go on as text, such as "2-5"; their order and range are not checked
    // here.
    param.pages = QStringLiteral("%1-%2").arg(startPage).arg(endPage);
    param.creator = scriptCreator();
    param.text = text;
    param.fontFamily = QStringLiteral("宋体");
    param.fontSize = fontSize;
    param.inverse = !back;
    return addScriptWatermark(param, MXDocWatermarkManager::DocumentWatermark);
}

bool OfdChildFrame::InsertImageExt(
    int pageNo, int x, int y, int width, int height, QString image, bool tback, float dTran, int rotate)
{
    MXFRAME_INFO("OfdChildFrame::InsertImageExt", QStringLiteral("OfdChildFrame::InsertImageExt image(%1)").arg(image));
    if (!getDoc())
        return false;
    QString why;
    // The picture is read before any parameter is filled, so a refused one leaves the document
    // untouched and its reason goes to the log.
    const QPixmap picture = scriptPicture(image, width, height, &why);
    if (picture.isNull()) {
        MXFRAME_INFO("OfdChildFrame::InsertImageExt",
            QStringLiteral("OfdChildFrame::InsertImageExt: picture refused: %1").arg(why));
        return false;
    }
    stWatermarkParam param;
    param.kind = 1;
    placeScriptWatermark(x, y, &param);
    // dTran is already a fraction from 0 to 1, unlike the percentage WateMark takes.
    param.opacity = clampedOpacity(dTran);
    param.scale = 1.0f;
    param.rotation = float(rotate);
    param.color = QColor();
    param.pages = QString::number(pageNo);
    param.creator = scriptCreator();
    param.inverse = tback;
    param.picture = picture;
    return addScriptWatermark(param, MXDocWatermarkManager::DocumentWatermark);
}
