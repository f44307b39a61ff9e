// Script methods that seal and read seals, and those that put content on
// pages.  A page may not seal, or take a seal away, behind the user's
// back: those calls ask first (their arguments, a password among them,
// are never logged).
#include "MirvexPlugin.h"

#include "Log.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXMessageBox.h"

#include <QFileInfo>

// Puts the user between the page and the seals, and keeps count of what a page adds to the active
// document. A sealing call needs a frame, then a Yes in userAllowsSealing, and only then reaches
// the frame operation. A content call takes its document from quotaDocument(), whose null also
// covers a missing frame, so the code after that test uses m_frame directly. Text notes are
// checked and counted in one step, while watermarks, pictures and bar codes share one count that
// markFits tests and takeMark adds to.
bool MirvexPlugin::userAllowsSealing(const QString &question)
{
    const int answer = MXMessageBox::information(
        this, tr("提示"), question, MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Question);
    // Only Yes lets the call go on; any other answer counts as a refusal. The log line carries
    // neither the question nor the call's arguments.
    if (answer == MXMessageBox::Yes)
        return true;
    Log::instance()->info(QStringLiteral("MirvexPlugin: the user declined a seal operation asked for by the page"));
    return false;
}

int MirvexPlugin::CreateSignature(
    int index, const QString &pwd, int pageNo, int mode, const QString &pos, const QString &area)
{
    // The answer 0 stands both for a missing frame and for a user who declined. The frame is
    // tested first, so no question appears when nothing could be sealed.
    if (!m_frame || !userAllowsSealing(tr("网页请求在文档上签章，是否允许？")))
        return 0;
    return m_frame->CreateSignature(index, pwd, pageNo, mode, pos, area);
}

bool MirvexPlugin::SeriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
    const QString &pos, const QString &area)
{
    // The user is asked once for the whole range: pages 1 to 20 bring one question, not twenty.
    return m_frame && userAllowsSealing(tr("网页请求在文档上签章，是否允许？"))
        && m_frame->SeriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, area);
}

bool MirvexPlugin::FastSeriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
    const QString &pos, const QString &area, int referencePoint)
{
    return m_frame && userAllowsSealing(tr("网页请求在文档上签章，是否允许？"))
        && m_frame->FastSeriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, area, referencePoint);
}

int MirvexPlugin::CreateStraddleSignature(int signIndex, const QString &pwd, const QString &pos, int isBialteral,
    int EvenOrOdd, const QString &strRate, const QString &area)
{
    // Has its own question, so that the user can tell a seal across page edges from an ordinary
    // one.
    if (!m_frame || !userAllowsSealing(tr("网页请求在文档上加盖骑缝章，是否允许？")))
        return 0;
    return m_frame->CreateStraddleSignature(signIndex, pwd, pos, isBialteral, EvenOrOdd, strRate, area);
}

bool MirvexPlugin::DestroySignature()
{
    return m_frame && userAllowsSealing(tr("网页请求撤销文档上的签章，是否允许？")) && m_frame->DestroySignature();
}

QString MirvexPlugin::SignatureNames()
{
    // Reading the names or an item of the seals asks the user nothing; an empty text also stands
    // for a missing frame.
    return m_frame ? m_frame->SignatureNames() : QString();
}

QString MirvexPlugin::SignatureItem(int index)
{
    return m_frame ? m_frame->SignatureItem(index) : QString();
}

int MirvexPlugin::GetKeyCount()
{
    return m_frame ? m_frame->GetKeyCount() : 0;
}

int MirvexPlugin::GetDocSignsCount()
{
    return m_frame ? m_frame->GetDocSignsCount() : 0;
}

bool MirvexPlugin::SetDisplaySignName(const QString &value)
{
    return m_frame && m_frame->SetDisplaySignName(value);
}

bool MirvexPlugin::ShowSignDlg(int type)
{
    return m_frame && m_frame->ShowSignDlg(type);
}

bool MirvexPlugin::containSignatures()
{
    return false;
}

// --- Content ---------------------------------------------------------------------

void MirvexPlugin::addTextAnnot(
    int pageNo, const QString &text, const QString &font, const QString &fontSize, int x, int y, const QString &color)
{
    storeTextAnnot(pageNo, text, font, fontSize, x, y, color);
}

bool MirvexPlugin::storeTextAnnot(
    int pageNo, const QString &text, const QString &font, const QString &fontSize, int x, int y, const QString &color)
{
    // A document here implies a frame, so m_frame can be used in the next test. Page numbers start
    // at 1: with 5 pages, 0 and 6 are turned away before anything is counted.
    const void *doc = quotaDocument();
    // Only a page of the document takes a note (and a place in the tally).
    if (!doc || pageNo < 1 || pageNo > m_frame->getPageCount())
        return false;
    // Sizes are counted in UTF-8 bytes, not characters: the text "签章" with an empty font, size
    // "12" and colour "red" counts 6 + 0 + 2 + 3 = 11.
    const qint64 bytes = text.toUtf8().size() + font.toUtf8().size() + fontSize.toUtf8().size() + color.toUtf8().size();
    if (!m_quota.takeTextAnnot(doc, pageNo, bytes)) {
        noteRefusal("addTextAnnot",
            QStringLiteral("%1 text annotations of %2 bytes on a page, %3 of %4 bytes in the document")
                .arg(PluginQuota::kTextAnnotPerPage.count)
                .arg(PluginQuota::kTextAnnotPerPage.bytes)
                .arg(PluginQuota::kTextAnnotPerDocument.count)
                .arg(PluginQuota::kTextAnnotPerDocument.bytes));
        return false;
    }
    m_frame->addTextAnnot(pageNo, text, font, fontSize, x, y, color);
    return true;
}

// Gives the document's address as the key of its tally. The page's additions are counted per
// document, so the key follows the active window from call to call.
const void *MirvexPlugin::quotaDocument()
{
    MXFixedChildFrame *window = m_frame ? m_frame->activeMdiChild() : nullptr;
    MXDocument *doc = window ? window->getDoc() : nullptr;
    // One connection per document is enough; without this test each call would add another.
    if (doc && !m_quotaWatched.contains(doc)) {
        m_quotaWatched.insert(doc);
        const void *key = doc;
        // By the time destroyed is emitted the MXDocument part is gone, so the address serves as a
        // key only and is not followed. Both entries must go: a later document at the same address
        // would otherwise inherit the old tally and not be watched. With this as context, the
        // connection ends with the widget.
        connect(doc, &QObject::destroyed, this, [this, key]() {
            m_quota.forget(key);
            m_quotaWatched.remove(key);
        });
    }
    return doc;
}

void MirvexPlugin::noteRefusal(const char *call, const QString &bound)
{
    // Both texts are filled in by one arg call, so a percent sign in the bound is not taken for a
    // place marker. Callers build the bound from PluginQuota's constants, which keeps page
    // arguments out of the log.
    Log::instance()->info(
        QStringLiteral("MirvexPlugin::%1: refused: a page adds at most %2").arg(QLatin1String(call), bound));
}

// Only asks; a caller that goes on has to book the mark with takeMark, or the tally falls behind.
// Expects a document that is not null.
bool MirvexPlugin::markFits(const void *doc, const char *call, qint64 bytes)
{
    if (m_quota.fitsMark(doc, bytes))
        return true;
    noteRefusal(call,
        QStringLiteral("%1 marks (watermarks, pictures, bar codes) of %2 bytes in a document")
            .arg(PluginQuota::kMarks.count)
            .arg(PluginQuota::kMarks.bytes));
    return false;
}

namespace {

// What a mark of a picture file counts: the file's size.
qint64 pictureBytes(const QString &path)
{
    // A "file:" address has to become a local path before QFileInfo can find it. A file that does
    // not exist has size 0 and so adds no bytes.
    return qMax<qint64>(0, QFileInfo(MirvexPlugin::pageLocalPath(path)).size());
}

} // namespace

void MirvexPlugin::addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
    bool isBarCode, int rotate)
{
    storeBarCode(imgFile, pageNo, x, y, width, height, alpha, isBarCode, rotate);
}

bool MirvexPlugin::storeBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height,
    int alpha, bool isBarCode, int rotate)
{
    // The path check comes before pictureBytes, so the size of a file the page may not name is not
    // looked up.
    const void *doc = quotaDocument();
    // A bar code is made of the text itself; a picture is a file.
    if (!doc || (!isBarCode && !isPagePathAllowed(imgFile, "addBarCode")))
        return false;
    // The bar code text "ABC123" counts 6 bytes; a picture file of 20480 bytes counts 20480.
    const qint64 bytes = isBarCode ? imgFile.toUtf8().size() : pictureBytes(imgFile);
    if (!markFits(doc, "addBarCode", bytes))
        return false;
    // Booked before the call because no result of the frame's addBarCode is used here; WateMark
    // and InsertImageExt book only after the frame reports success.
    m_quota.takeMark(doc, bytes);
    m_frame->addBarCode(imgFile, pageNo, x, y, width, height, alpha, isBarCode, rotate);
    return true;
}

void MirvexPlugin::addBarCode(
    const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha, bool isBarCode)
{
    addBarCode(imgFile, pageNo, x, y, width, height, alpha, isBarCode, 0);
}

void MirvexPlugin::addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha)
{
    // Without isBarCode the text is taken as a picture file, so the path check of storeBarCode
    // applies to it.
    addBarCode(imgFile, pageNo, x, y, width, height, alpha, false, 0);
}

bool MirvexPlugin::WateMark(int startPage, int endPage, const QString &text, int nstork, int fontSize, int rotate,
    bool back, int x, int y)
{
    const void *doc = quotaDocument();
    const qint64 bytes = text.toUtf8().size();
    // The order matters: the frame draws only after the bound is checked, and a failed drawing
    // leaves the tally as it was. A watermark over pages 1 to 50 counts as one mark, its text
    // once.
    if (!doc || !markFits(doc, "WateMark", bytes)
        || !m_frame->WateMark(startPage, endPage, text, nstork, fontSize, rotate, back, x, y))
        return false;
    m_quota.takeMark(doc, bytes);
    return true;
}

bool MirvexPlugin::InsertImageExt(int pageNo, int x, int y, int width, int height, const QString &image, bool tback,
    double dTran, int rotate)
{
    const void *doc = quotaDocument();
    if (!doc || !isPagePathAllowed(image, "InsertImageExt"))
        return false;
    const qint64 bytes = pictureBytes(image);
    if (!markFits(doc, "InsertImageExt", bytes)
        || !m_frame->InsertImageExt(pageNo, x, y, width, height, image, tback, float(dTran), rotate))
        return false;
    m_quota.takeMark(doc, bytes);
    return true;
}
