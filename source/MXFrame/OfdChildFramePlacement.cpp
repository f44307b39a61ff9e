// Seal placement for web pages that embed the reader: one seal on a page,
// one seal over a range of pages, and a cross-page seal, all without the
// seal dialogs.  The seal comes by its position in the current provider's
// list, the key password goes straight to the provider's login.

#include "OfdChildFrame.h"

#include "MXDocSignatureManager.h"
#include "MXFailureText.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrameLog_p.h"
#include "MXCrossSignatureDlg.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"
#include "OESPluginManager.h"

#include <QStringList>

#include <cmath>

namespace {

// Shares of a cross-page seal: each page shows 3 % to 97 % of it, and
// together they make the whole seal.
const double kMinShare = 0.03;
const double kMaxShare = 0.97;
// Absorbs the rounding of binary fractions in both share checks. Shares are whole percents, so a
// wrong value is off by at least 0.01 and still fails.
const double kTolerance = 0.0001;

bool shareInRange(double share)
{
    return share >= kMinShare - kTolerance && share <= kMaxShare + kTolerance;
}

QString shareRangeMessage()
{
    return OfdChildFrame::tr("印章显示比例必须在3%至97%区间！");
}

} // namespace

// Reads "x*y", so "120*80" becomes (120, 80). Anything but exactly two parts fails and leaves the
// point untouched; a part that is no integer reads as 0.
bool OfdChildFrame::parseSealPoint(const QString &pos, QPoint *point)
{
    const QStringList parts = pos.split(QLatin1Char('*'));
    if (parts.size() != 2)
        return false;
    *point = QPoint(parts.at(0).toInt(), parts.at(1).toInt());
    return true;
}

// Turns whole percents into the engine's list of page position and fraction: 30, 30, 40 becomes
// "1-0.3,2-0.3,3-0.4". A failure is told by a filled error, which callers must test.
QString OfdChildFrame::customShareList(const QStringList &shares, QString *error)
{
    QStringList items;
    double sum = 0;
    for (int i = 0; i < shares.size(); ++i) {
        // A text that is no integer, "12.5" included, reads as 0 and fails the range check.
        const double share = shares.at(i).toInt() / 100.0;
        if (!shareInRange(share)) {
            *error = shareRangeMessage();
            return QString();
        }
        sum += share;
        items << QStringLiteral("%1-%2").arg(i + 1).arg(share, 0, 'g', 2);
    }
    // 33, 33 and 33 add up to 0.99 and are refused; 33, 33 and 34 pass.
    if (std::fabs(sum - 1.0) > kTolerance) {
        *error = tr("所有比例之和不是100%！");
        return QString();
    }
    error->clear();
    return items.join(QLatin1Char(','));
}

// The common start of every scripted seal: it selects the seal and hands back the provider's
// record, reset to a single page. Null means that the seal must not be placed.
stSignature *OfdChildFrame::prepareScriptedSeal(int index, const QString &pwd)
{
    if (refuseChangedDocument())
        return nullptr;
    MXSign *sign = signService();
    // Loaded at most once per window; later seals reuse the service as it is.
    if (!m_signLoaded) {
        sign->Load();
        m_signLoaded = true;
    }
    OESPluginManager *manager = sign->pluginManager();
    if (!manager)
        return nullptr;
    manager->Load(this, true, QString());
    sign->setPassword(pwd);
    stSeal *seal = nullptr;
    sign->GetSealImage(index, &seal);
    // Made current even when null, before the check below. CreateStraddleSignature reads the seal
    // back from the manager through GetCurSeal().
    manager->SetCurSeal(seal);
    if (!seal)
        return nullptr;
    // The current provider: the listed entry with the current id, else
    // our own provider when it is the only one there is.
    QString provider;
    const int current = manager->GetCurOESFlag();
    for (const stOESInfo *info : manager->GetVecOesInfo()) {
        if (info->id == current)
            provider = QString::fromStdString(info->providerName);
    }
    if (provider.isEmpty() && manager->GetVecOesInfo().empty() && manager->getMirvexOesInfo())
        provider = QString::fromStdString(manager->getMirvexOesInfo()->providerName);
    if (provider.isEmpty())
        return nullptr;
    stSignature *record = sign->getSignData(provider);
    if (record) {
        // Clears what an earlier page-range seal may have left in the record. seriesSignature()
        // must therefore set its range after this call, not before.
        record->positionMode = SIGN_POSITION_ONCE;
        record->pageRange.clear();
    }
    return record;
}

// The top-left corner of the seal in page pixels at zoom 1.  The seal's
// size is its own, in millimetres, at 96 pixels an inch: the rule of the
// seal tool, whatever resolution its picture claims.
bool OfdChildFrame::sealTopLeft(const stSignature *sign, int page, int mode, const QString &pos, bool centre,
    QPoint *topLeft)
{
    QPoint point;
    if (!parseSealPoint(pos, &point))
        return false;
    // Mode 2 gives percentages of the page: "50*25" on a page of 800 by 1000 pixels is (400, 250).
    // Mode 1 gives pixels, taken as they are; other modes are refused.
    if (mode == 2) {
        const QSize size = getDoc()->getPageSize(page);
        point = QPoint(int(point.x() * 0.01 * size.width()), int(point.y() * 0.01 * size.height()));
    } else if (mode != 1) {
        return false;
    }
    if (!centre) {
        *topLeft = point;
        return true;
    }
    // An inch is 25.4 mm, so a seal 40 mm wide is 151 pixels after truncation. Centred on x = 400
    // it starts at 400 - 75 = 325.
    const double perMillimetre = 96.0 / 25.4;
    const int width = int(double(sign->width) * perMillimetre);
    const int height = int(double(sign->height) * perMillimetre);
    // Without a size there is no centre to work from. A seal placed by its corner returned earlier
    // and is not held to this.
    if (width <= 0 || height <= 0)
        return false;
    *topLeft = QPoint(point.x() - width / 2, point.y() - height / 2);
    return true;
}

// Ends a scripted seal: writes the document if it still has changes, and tells the user when that
// fails. A save that already failed while the seal was being added is not tried again.
bool OfdChildFrame::saveAfterSealing()
{
    bool saved = !m_sealSaveFailed;
    if (saved && getDocChanged())
        saved = getDoc()->save();
    // Both flags describe one sealing only, so they are cleared whatever the outcome.
    m_sealSaved = false;
    m_sealSaveFailed = false;
    if (!saved) {
        MXFRAME_INFO("OfdChildFrame::saveAfterSealing", QStringLiteral("the sealed document was not saved"));
        const QString why = getDoc() ? MXUtil_reasonText(getDoc()->saveError()) : QString();
        OESPluginManager::showMessage(
            this, tr("提示"), why.isEmpty() ? tr("保存失败！") : tr("保存失败！") + QLatin1Char('\n') + why);
    }
    return saved;
}

// False covers two cases: the seal was not added, or it was added but the document could not be
// saved.
bool OfdChildFrame::addScriptedSeal(
    MXDocSignatureManager *seals, int page, QPoint topLeft, stSignature *record, int mode)
{
    // A failure left from an earlier sealing would make saveAfterSealing() skip this save.
    m_sealSaveFailed = false;
    // Set only around addSignature(), so that code running inside that call can tell a scripted
    // seal from one placed by hand.
    m_scriptedSealing = true;
    const bool added = seals->addSignature(page, topLeft, record, mode);
    m_scriptedSealing = false;
    return added && saveAfterSealing();
}

// Answers 0 when the seal is placed and saved, otherwise -1. Pages count from 1, the position is
// the seal's centre, and the area is only logged.
int OfdChildFrame::CreateSignature(int index, QString pwd, int pageNo, int mode, QString pos, QString area)
{
    MXFRAME_INFO("OfdChildFrame::CreateSignature",
        QStringLiteral("OfdChildFrame::CreateSignature: pos %1 area %2").arg(pos, area));
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals || pageNo < 1 || pageNo > doc->getPageCount())
        return -1;
    stSignature *record = prepareScriptedSeal(index, pwd);
    QPoint topLeft;
    if (!record || !sealTopLeft(record, pageNo, mode, pos, true, &topLeft))
        return -1;
    if (!addScriptedSeal(seals, pageNo, topLeft, record, 0))
        return -1;
    if (MXDocViewScene *view = getView())
        view->updateView(pageNo);
    return 0;
}

bool OfdChildFrame::seriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
    const QString &pos, bool centre)
{
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals || startPageNo < 1 || startPageNo > endPageNo || endPageNo > doc->getPageCount())
        return false;
    stSignature *record = prepareScriptedSeal(index, pwd);
    if (!record)
        return false;
    // Has to follow prepareScriptedSeal(), which resets both fields. Pages 2 to 5 are written as
    // "2-5"; both ends belong to the range.
    record->positionMode = SIGN_POSITION_PAGE_RANGE;
    record->pageRange = QStringLiteral("%1-%2").arg(startPageNo).arg(endPageNo);
    QPoint topLeft;
    // Percentages are measured on the first page of the range, and that one corner is handed on
    // for the whole series.
    if (!sealTopLeft(record, startPageNo, mode, pos, centre, &topLeft))
        return false;
    if (!addScriptedSeal(seals, startPageNo, topLeft, record, 0))
        return false;
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    return true;
}

bool OfdChildFrame::SeriesSignature(
    int startPageNo, int endPageNo, int index, QString pwd, int mode, QString pos, QString area)
{
    MXFRAME_INFO("OfdChildFrame::SeriesSignature",
        QStringLiteral("OfdChildFrame::SeriesSignature: pos %1 area %2").arg(pos, area));
    return seriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, true);
}

bool OfdChildFrame::FastSeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode,
    QString pos, QString area, int referencePoint)
{
    MXFRAME_INFO("OfdChildFrame::FastSeriesSignature",
        QStringLiteral("OfdChildFrame::FastSeriesSignature: pos %1 area %2").arg(pos, area));
    // A reference point of 0 means the position is the seal's centre; any other value means its
    // top-left corner.
    return seriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, referencePoint == 0);
}

int OfdChildFrame::CreateStraddleSignature(
    int signIndex, QString pwd, QString pos, int isBialteral, int EvenOrOdd, QString strRate, QString area)
{
    MXFRAME_INFO("OfdChildFrame::CreateStraddleSignature",
        QStringLiteral("OfdChildFrame::CreateStraddleSignature: pos %1 area %2").arg(pos, area));
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals)
        return -1;
    stSignature *record = prepareScriptedSeal(signIndex, pwd);
    if (!record)
        return -1;
    stCrossSignature *cross = signService()->getCrossSignData();
    cross->clear();
    cross->functions = record->functions;
    if (stSeal *current = signService()->pluginManager()->GetCurSeal()) {
        if (!cross->copySeal(current))
            return -1;
    }
    // The page counts its choices from 1, the record from 0.
    cross->pageRangeKind = EvenOrOdd - 1;
    const QStringList shares = strRate.split(QLatin1Char(','));
    if (isBialteral == 2) {
        cross->distributionKind = 0;
        // split() yields at least one part even for an empty text, so first() always has an
        // element. Only the first share counts here: "30,70" gives 30.
        const int share = shares.first().toInt();
        if (!shareInRange(share / 100.0)) {
            OESPluginManager::showMessage(this, tr("错误"), shareRangeMessage());
            return -1;
        }
        // Kept as a whole percent, unlike the custom list, which holds fractions.
        cross->firstPageShare = share;
    } else {
        cross->distributionKind = 5;
        QString error;
        cross->customList = customShareList(shares, &error);
        if (!error.isEmpty()) {
            OESPluginManager::showMessage(this, tr("错误"), error);
            return -1;
        }
    }
    QPoint topLeft;
    // Page 0 is never looked up, because mode 1 takes the position in pixels and needs no page
    // size.
    if (!sealTopLeft(cross, 0, 1, pos, true, &topLeft))
        return -1;
    // The final 1 goes with the cross-page record; the other seals pass 0.
    if (!addScriptedSeal(seals, 0, topLeft, cross, 1))
        return -1;
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    return 0;
}
