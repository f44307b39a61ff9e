// The OFD window's view under the embedding page's control: paging by
// screens and scroll bars, the coordinate text that saves and restores a
// reading position, the screen lock, page visibility, printing and the
// annotation pen.

#include "OfdChildFrame.h"

#include "MXAnnotPanel.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXNaviPanel.h"
#include "MXPrintSet.h"

#include <QColorDialog>
#include <QScrollBar>
#include <QStringList>

#include <cmath>

namespace {

// The labels of the coordinate text, one a line, in this order.
const char *const kCoordinateLabels[] = {"Rotation=", "ZoomValue=", "CurrPageNo=", "ShowMode=", "X=", "Y="};

// The zoom factors the view accepts.
const double kMinZoom = 0.1;
const double kMaxZoom = 64.0;

// Moves one scroll bar as the embedding page asks: -3 its middle, -2 its
// end, -1 its start, a positive value that value; anything else leaves it.
void placeScrollBar(QScrollBar *bar, int where)
{
    if (!bar)
        return;
    if (where == -3)
        bar->setValue(int((bar->maximum() - bar->minimum()) * 0.5));
    else if (where == -2)
        bar->setValue(bar->maximum());
    else if (where == -1)
        bar->setValue(bar->minimum());
    else if (where > 0)
        bar->setValue(where);
}

} // namespace

bool OfdChildFrame::parseCoordinate(const QString &value, ScriptCoordinate *out)
{
    const QStringList lines = value.split(QLatin1Char('\n'));
    if (lines.size() != 6)
        return false;
    QStringList values;
    for (int i = 0; i < 6; ++i) {
        // The labels are skipped by their length, not compared: pages have
        // always sent them in this order.
        const QString rest = lines.at(i).mid(int(qstrlen(kCoordinateLabels[i]))).trimmed();
        if (rest.isEmpty())
            return false;
        values << rest;
    }
    bool ok[6] = {};
    ScriptCoordinate c;
    c.rotation = values.at(0).toInt(&ok[0]);
    c.zoom = values.at(1).toDouble(&ok[1]);
    c.page = values.at(2).toInt(&ok[2]);
    c.mode = values.at(3).toInt(&ok[3]);
    c.x = values.at(4).toDouble(&ok[4]);
    c.y = values.at(5).toDouble(&ok[5]);
    for (bool each : ok) {
        if (!each)
            return false;
    }
    // Only what the view can show: a quarter turn, a zoom it offers, one of
    // the six reading modes and a place that is a number.
    if (c.rotation % 90 != 0 || !(c.zoom >= kMinZoom && c.zoom <= kMaxZoom) || c.mode < 0 || c.mode > 5
        || !std::isfinite(c.x) || !std::isfinite(c.y))
        return false;
    *out = c;
    return true;
}

bool OfdChildFrame::GotoPreviousScreen()
{
    MXFRAME_INFO("OfdChildFrame::GotoPreviousScreen", QStringLiteral("OfdChildFrame::GotoPreviousScreen"));
    MXDocViewScene *view = getView();
    if (!view)
        return false;
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->value() - view->height());
    return true;
}

bool OfdChildFrame::GotoNextScreen()
{
    MXFRAME_INFO("OfdChildFrame::GotoNextScreen", QStringLiteral("OfdChildFrame::GotoNextScreen"));
    MXDocViewScene *view = getView();
    if (!view)
        return false;
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->value() + view->height());
    return true;
}

bool OfdChildFrame::WebSetScrollBarPos(int xPos, int yPos)
{
    MXFRAME_INFO("OfdChildFrame::WebSetScrollBarPos",
        QStringLiteral("OfdChildFrame::WebSetScrollBarPos: xy(%1 %2)").arg(xPos).arg(yPos));
    MXDocViewScene *view = getView();
    if (!view)
        return false;
    placeScrollBar(view->horizontalScrollBar(), xPos);
    placeScrollBar(view->verticalScrollBar(), yPos);
    return true;
}

QString OfdChildFrame::GetCoordinate()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view)
        return QString();
    const int page = view->firstPageNo();
    const QRect area = view->getPageArea(page);
    // The view's top-left corner on that page, never before its edges, in
    // the page's own units.
    const QPointF inView(qMax(0, view->horizontalScrollBar()->value() - area.left()),
        qMax(0, view->verticalScrollBar()->value() - area.top()));
    const QPointF onPage = view->viewPagePosTophysicalPagePos(page, inView);
    const QString text = QStringLiteral("Rotation=%1\nZoomValue=%2\nCurrPageNo=%3\nShowMode=%4\nX=%5\nY=%6")
                             .arg(rotationDegrees(doc->getRotate()))
                             .arg(scriptNumber(doc->getScale()))
                             .arg(page)
                             .arg(view->readMode())
                             .arg(scriptNumber(onPage.x()), scriptNumber(onPage.y()));
    MXFRAME_INFO("OfdChildFrame::GetCoordinate", QStringLiteral("OfdChildFrame::GetCoordinate: %1").arg(text));
    return text;
}

bool OfdChildFrame::SetCoordinate(QString value)
{
    MXFRAME_INFO("OfdChildFrame::SetCoordinate", QStringLiteral("OfdChildFrame::SetCoordinate: %1").arg(value));
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    ScriptCoordinate place;
    if (!doc || !view || !parseCoordinate(value, &place) || place.page < 1 || place.page > doc->getPageCount())
        return false;
    doc->setRotate(rotationDegrees(place.rotation));
    // A zoom of the page's own: the view leaves its fitting mode.
    view->changeZoomMode(4);
    doc->setScale(float(place.zoom));
    view->changeReadMode(place.mode);
    // The place was written in the page's own units (GetCoordinate); the
    // view scrolls in its pixels at the zoom just set.
    const QPointF at = view->physicalPagePosToviewPagePos(place.page, QPointF(place.x, place.y));
    view->gotoPage(place.page, QPoint(qRound(at.x()), qRound(at.y())));
    updateZoom();
    updateReadModeBtn();
    return true;
}

bool OfdChildFrame::LockScreen()
{
    MXFRAME_INFO("OfdChildFrame::LockScreen", QStringLiteral("OfdChildFrame::LockScreen"));
    MXDocViewScene *view = getView();
    if (!view || !view->getDoc())
        return false;
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return MXFixedChildFrame::LockScreen();
}

bool OfdChildFrame::UnLockScreen()
{
    MXFRAME_INFO("OfdChildFrame::UnLockScreen", QStringLiteral("OfdChildFrame::UnLockScreen"));
    MXDocViewScene *view = getView();
    if (!view || !view->getDoc())
        return false;
    // The policy the view has from its start.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return MXFixedChildFrame::UnLockScreen();
}

bool OfdChildFrame::EnablePages(QString pages, bool visible, QString prohitText)
{
    MXFRAME_INFO("OfdChildFrame::EnablePages",
        QStringLiteral("OfdChildFrame::EnablePages: pages(%1) visible(%2) prohitText(%3)")
            .arg(pages)
            .arg(visible ? 1 : 0)
            .arg(prohitText));
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view || !m_navi)
        return false;
    const bool done = doc->visiblePages(pages, visible, prohitText);
    view->updateView(-1);
    m_navi->updateThumbnailView();
    return done;
}

bool OfdChildFrame::WebPrint(int copies, QString printerName, QString pageArea, bool showDlg)
{
    MXFRAME_INFO("OfdChildFrame::WebPrint",
        QStringLiteral("OfdChildFrame::WebPrint: printerName(%1) pageArea(%2)").arg(printerName, pageArea));
    if (!getDoc() || !m_frame)
        return false;
    // A job per request, gone once its run (or its refusal) is over.
    auto *job = new MXPrintSet(m_frame);
    // The job tells the frame (and so the host) when sheets start to go.
    job->document = getDoc();
    bool started = false;
    if (showDlg || printerName.isEmpty()) {
        started = job->showPrintDialogWithParam(this, copies, printerName, pageArea);
    } else {
        job->setPrintCopies(copies);
        job->setPrinter(printerName);
        job->setPrintArea(pageArea);
        job->printDocument(this);
        started = job->isPrinting();
    }
    // The page hears how the run ended, not only that it began: a queue
    // that refuses the job when it is handed over (a copy count past what
    // the server takes, say) is a failure.
    const bool printed = started && job->waitForRun();
    job->deleteLater();
    return printed;
}

void OfdChildFrame::SetPostilPenWidth(int width)
{
    MXFRAME_INFO(
        "OfdChildFrame::SetPostilPenWidth", QStringLiteral("OfdChildFrame::SetPostilPenWidth: width(%1)").arg(width));
    if (stAnnotation *style = m_annotPanel ? m_annotPanel->getAnnotSetting() : nullptr)
        style->lineWidth = width;
}

void OfdChildFrame::SetPostilPenColor()
{
    MXFRAME_INFO("OfdChildFrame::SetPostilPenColor", QStringLiteral("OfdChildFrame::SetPostilPenColor"));
    stAnnotation *style = m_annotPanel ? m_annotPanel->getAnnotSetting() : nullptr;
    if (!style)
        return;
    QColorDialog dialog(this);
    // A cancelled dialog keeps the pen as it was; the pen's transparency
    // stays, as with the style pop-up's colours.
    if (dialog.exec() != QDialog::Accepted || !dialog.currentColor().isValid())
        return;
    QColor colour = dialog.currentColor();
    colour.setAlpha(style->strokeColor.alpha());
    style->strokeColor = colour;
}
