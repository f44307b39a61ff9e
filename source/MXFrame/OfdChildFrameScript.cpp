// The OFD window's answers to the embedding page's queries: bookmarks,
// text, page sizes and the file size.  The page parses every answer, so
// each has a fixed format; decimals are written with six significant
// digits.

#include "OfdChildFrame.h"

#include "MXBookMarkView.h"
#include "MXDocBookmarkManager.h"
#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrameLog_p.h"
#include "MXNaviPanel.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"

#include <QFileInfo>
#include <QtMath>

#include <memory>

namespace {

// Frees a chain of glyph nodes when it goes out of scope.
struct ChainFree
{
    void operator()(MXTextInfo *chain) const { MXTextInfo::freeChain(chain); }
};
using Chain = std::unique_ptr<MXTextInfo, ChainFree>;

// The text of a JSON string, quotes included.  Besides what JSON requires,
// "<", ">", "&" and the two line separators are written as escapes too: the
// page may place the answer into its own markup or script, where they would
// end a tag or a line.
QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('&'))
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

QString OfdChildFrame::scriptNumber(double value)
{
    return QString::number(value, 'g', 6);
}

int OfdChildFrame::rotationDegrees(int rotation)
{
    return ((rotation % 360) + 360) % 360;
}

QString OfdChildFrame::bookmarkList(const QStringList &names)
{
    // The keys in this order: the page reads "Parent" first.
    QStringList items;
    for (const QString &name : names)
        items << QStringLiteral("{\"Parent\":\"\",\"BookMark\":%1}").arg(jsonString(name));
    return QStringLiteral("{\"BookMarks\":[") + items.join(QLatin1Char(',')) + QStringLiteral("]}");
}

QString OfdChildFrame::SelectedBookMarkName()
{
    MXFRAME_INFO("OfdChildFrame::SelectedBookMarkName", QStringLiteral("OfdChildFrame::SelectedBookMarkName"));
    auto *marks = m_navi ? qobject_cast<MXBookMarkView *>(m_navi->view(2)) : nullptr;
    return marks ? marks->selectBookmark() : QString();
}

QString OfdChildFrame::ContentText()
{
    MXDocument *doc = getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts)
        return QString();
    const Chain chain(texts->getAllText());
    QString text;
    for (const MXTextInfo *node = chain.get(); node; node = node->next) {
        // Whole code points: a character outside the basic plane keeps
        // both its halves.
        if (node->character > 0) {
            const uint code = uint(node->character);
            text += QString::fromUcs4(&code, 1);
        }
    }
    MXFRAME_INFO("OfdChildFrame::ContentText", QStringLiteral("OfdChildFrame::ContentText: %1").arg(text));
    return text;
}

int OfdChildFrame::CursorState()
{
    MXFRAME_INFO("OfdChildFrame::CursorState", QStringLiteral("OfdChildFrame::CursorState"));
    MXDocViewScene *view = getView();
    return view && view->tool() == 3 ? 1 : 0;
}

int OfdChildFrame::GetPageSize(int pageNo, int index)
{
    MXFRAME_INFO("OfdChildFrame::GetPageSize",
        QStringLiteral("OfdChildFrame::GetPageSize pageNo %1 index %2").arg(pageNo).arg(index));
    MXDocument *doc = getDoc();
    if (!doc)
        return 0;
    if (index != 0 && index != 1)
        return rotationDegrees(doc->getRotate());
    if (pageNo < 1 || pageNo > doc->getPageCount())
        return -1;
    const QSize size = doc->getPageSize(pageNo);
    if (!size.isValid())
        return -1;
    // Page pixels at the zoom shown, as the page sees the view.
    const double zoom = doc->getScale();
    return qRound((index == 0 ? size.width() : size.height()) * zoom);
}

float OfdChildFrame::FileSize()
{
    MXDocument *doc = getDoc();
    if (!doc)
        return 0.0f;
    const QFileInfo file(doc->fileName());
    return file.isFile() ? float(file.size()) / 1024.0f : 0.0f;
}

QString OfdChildFrame::GetBookMarks()
{
    MXDocument *doc = getDoc();
    MXDocBookmarkManager *marks = doc ? doc->getBookMarkManager() : nullptr;
    if (!doc)
        return QString();
    QStringList names;
    for (int i = 0; marks && i < marks->getBookmarkCount(); ++i) {
        if (const MXDocBookmark *mark = marks->getBookmark(i))
            names << mark->getName();
    }
    const QString list = bookmarkList(names);
    MXFRAME_INFO("OfdChildFrame::GetBookMarks", QStringLiteral("OfdChildFrame::GetBookMarks: %1").arg(list));
    return list;
}

int OfdChildFrame::GotoBookMark(QString name)
{
    MXFRAME_INFO("OfdChildFrame::GotoBookMark", QStringLiteral("OfdChildFrame::GotoBookMark %1").arg(name));
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    MXDocBookmarkManager *marks = doc ? doc->getBookMarkManager() : nullptr;
    const MXDocBookmark *mark = marks ? marks->getBookmarkByName(name) : nullptr;
    if (!view || !mark)
        return 0;
    const QPointF at = view->physicalPagePosToviewPagePos(mark->pageNo(), QPointF(mark->pagePos()));
    // Halves go upward.
    view->gotoPage(mark->pageNo(), QPoint(qFloor(at.x() + 0.5), qFloor(at.y() + 0.5)));
    return 1;
}

QString OfdChildFrame::SearchText(QString text)
{
    MXFRAME_INFO("OfdChildFrame::SearchText", QStringLiteral("OfdChildFrame::SearchText: %1").arg(text));
    MXDocument *doc = getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts || text.isEmpty())
        return QString();
    QStringList items;
    for (MXTextInfo *hit : texts->searchAllText(text, false, false)) {
        const Chain chain(hit);
        if (!chain) {
            items << QString();
            continue;
        }
        items << QStringLiteral("%1@%2@%3")
                     .arg(chain->pageNo)
                     .arg(scriptNumber(chain->rect.left()), scriptNumber(chain->rect.top()));
    }
    return items.join(QLatin1Char(','));
}

QString OfdChildFrame::GetTextPosition(int pageNo, QString text, bool casesensitive, int PType)
{
    MXFRAME_INFO("OfdChildFrame::GetTextPosition",
        QStringLiteral("OfdChildFrame::GetTextPosition: text(%1) pageNo(%2)").arg(text).arg(pageNo));
    MXDocument *doc = getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts || text.isEmpty())
        return QString();
    const Chain chain(texts->searchStart(text, pageNo, false, casesensitive, false));
    // A live search would make the same question answer the next hit the
    // second time: each call stands alone.
    texts->searchEnd();
    if (!chain)
        return QString();
    const MXTextInfo *first = chain.get();
    const MXTextInfo *last = first->tail ? first->tail : first;
    QPointF point;
    if (PType != 0)
        point = first->rect.bottomLeft();
    else
        point = (first->rect.topLeft() + last->rect.topLeft()) / 2.0;
    return QStringLiteral("Page:%1;X:%2;Y:%3")
        .arg(first->pageNo)
        .arg(scriptNumber(point.x()), scriptNumber(point.y()));
}

bool OfdChildFrame::SetDisplaySignName(QString value)
{
    MXFRAME_INFO(
        "OfdChildFrame::SetDisplaySignName", QStringLiteral("OfdChildFrame::SetDisplaySignName: %1").arg(value));
    signService()->SetDisplaySignName(value);
    return true;
}
