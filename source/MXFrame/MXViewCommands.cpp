/*
 * Turns zoom, page and rotation commands into calls on a view and its document, and converts
 * between zoom text, percentages and mode numbers. Scales are factors in the document but
 * percentages here, so values are multiplied or divided by 100 at that border. On opening,
 * applySettingsView goes first and applyDocumentView second, so that what the document states
 * replaces the settings.
 */
#include "MXViewCommands.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXSetting.h"

#include <cmath>

namespace MXViewCommands {

namespace {

void setPercent(MXDocViewScene *view, MXDocument *doc, float percent)
{
    view->changeZoomMode(4);
    doc->setScale(percent / 100.0f);
}

bool pairedByTwo(int readMode)
{
    return readMode == 2 || readMode == 3;
}

} // namespace

void scaleUp(MXDocViewScene *view, MXDocument *doc)
{
    if (!view || !doc)
        return;
    // The limit is applied after the step: 6395 % becomes 6405 % and is cut to 6400 %.
    float percent = doc->getScale() * 100.0f + kStepPercent;
    if (percent >= kMaxPercent)
        percent = kMaxPercent;
    setPercent(view, doc, percent);
}

void scaleDown(MXDocViewScene *view, MXDocument *doc)
{
    if (!view || !doc)
        return;
    float percent = doc->getScale() * 100.0f - kStepPercent;
    if (percent < kMinPercent)
        percent = kMinPercent;
    setPercent(view, doc, percent);
}

void showRate(MXDocViewScene *view, MXDocument *doc, int type)
{
    if (!view || !doc || type == 1)
        return;
    switch (type) {
    case 2:
        view->changeZoomMode(0);
        doc->setScale(1.0f);
        break;
    case 3:
        view->changeZoomMode(1);
        break;
    case 4:
        view->changeZoomMode(2);
        break;
    default:
        view->changeZoomMode(3);
        break;
    }
}

void firstPage(MXDocViewScene *view)
{
    if (view && view->getDoc())
        view->gotoPage(1);
}

void lastPage(MXDocViewScene *view, MXDocument *doc)
{
    // Pages count from 1, so the page count is also the last page's number.
    if (view && doc && view->getDoc())
        view->gotoPage(doc->getPageCount());
}

void previousPage(MXDocViewScene *view)
{
    if (!view || !view->getDoc())
        return;
    view->gotoPage(view->curPageNo() - (pairedByTwo(view->readMode()) ? 2 : 1));
}

void nextPage(MXDocViewScene *view)
{
    if (!view || !view->getDoc())
        return;
    const int mode = view->readMode();
    view->gotoPage(view->curPageNo() + (mode >= 2 && mode <= 5 ? 2 : 1));
}

bool atLastPage(int readMode, int count, int current)
{
    // Parity tells whether the last page shares its spread. With 6 pages, modes 2 and 3 end in
    // 5-6, so 5 or 6 counts as the end; modes 4 and 5 show 1, 2-3, 4-5, 6, so only 6 does.
    const bool even = count % 2 == 0;
    if (readMode == 2 || readMode == 3)
        return even ? current >= count - 1 : current == count;
    if (readMode == 4 || readMode == 5)
        return even ? current == count : current >= count - 1;
    return current == count;
}

QString zoomPattern()
{
    return QStringLiteral("[1-9][0-9]{0,3}\\.?[0-9]{0,1}%?$");
}

float percentFromText(const QString &text)
{
    const QString number = text.endsWith(QLatin1Char('%')) ? text.left(text.size() - 1) : text;
    bool ok = false;
    float percent = number.toFloat(&ok);
    // toFloat accepts "inf" and "nan" as numbers; a NaN would fail both comparisons below and be
    // returned unclamped.
    if (!ok || !std::isfinite(percent))
        percent = 0.0f;
    if (percent < kMinPercent)
        return kMinPercent;
    if (percent >= kMaxPercent)
        return kMaxPercent;
    return percent;
}

QString percentText(float percent)
{
    return QString::number(double(percent), 'f', 1) + QLatin1Char('%');
}

int turnedRight(int rotation)
{
    // The remainder keeps the dividend's sign: 270 gives 0, and -180 gives -90.
    return (rotation + 90) % 360;
}

int turnedLeft(int rotation)
{
    return (rotation - 90) % 360;
}

void applySettingsView(MXDocViewScene *view, MXDocument *doc, const MXSetting *settings)
{
    if (!view || !doc)
        return;
    doc->setScale(settings ? settings->zoomScaleInUse() : 1.0f);
    view->changeReadMode(settings ? settings->pageLayoutInUse() : 0);
    view->changeZoomMode(settings ? settings->zoomModeInUse() : 0);
}

int readModeForLayout(int layout)
{
    static const int modes[] = {1, 0, 3, 2, 5, 4};
    return layout >= 0 && layout < 6 ? modes[layout] : -1;
}

int zoomModeForDocument(int zoomMode)
{
    // Indexed by the document's mode, giving the numbers showRate uses: 1 (FitHeight) gives 2, 2
    // (FitWidth) gives 1. Default gives 4, the custom mode setPercent sets.
    static const int modes[] = {4, 2, 1, 3};
    return zoomMode >= 0 && zoomMode < 4 ? modes[zoomMode] : -1;
}

void applyDocumentView(MXDocViewScene *view, MXDocument *doc)
{
    if (!view || !doc)
        return;
    // The document overrides the settings only in what it states itself:
    // the engine answers defaults ("OneColumn", "Default") for the rest.
    const int stated = doc->docStatedPreferences();
    // An unstated layout and one outside the table both give -1, which keeps the reading mode
    // already set.
    const int readMode =
        stated & MXDocument::StatesPageLayout ? readModeForLayout(doc->getDocPageLayout()) : -1;
    if (readMode >= 0)
        view->changeReadMode(readMode);
    // "Default" leaves the zoom to the reader, unless the document gives
    // its own zoom: then the zoom is custom.  A fit mode it states wins.
    const float zoom = doc->getDocZoom();
    const bool ownZoom = zoom > 0.01f;
    const int docZoomMode = doc->getDocZoomMode();
    int zoomMode = -1;
    // A stated Default with zoom 1.5 falls through to the custom mode.
    if ((stated & MXDocument::StatesZoomMode) && docZoomMode != 0)
        zoomMode = zoomModeForDocument(docZoomMode);
    else if (ownZoom)
        zoomMode = zoomModeForDocument(0);
    if (zoomMode >= 0)
        view->changeZoomMode(zoomMode);
    // The document's zoom is a factor, so the limits become 0.1 and 64: a zoom of 0.05 is raised
    // to 0.1.
    if (ownZoom)
        doc->setScale(qBound(kMinPercent / 100.0f, zoom, kMaxPercent / 100.0f));
}

} // namespace MXViewCommands
