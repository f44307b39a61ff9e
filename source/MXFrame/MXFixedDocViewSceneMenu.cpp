// The page view's hover tips and its right-click menu.

#include "MXFixedDocViewScene.h"
#include "MXMenuStyle_p.h"

#include "MXDocAnnotManager.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXScale.h"
#include "MXSetting.h"

#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>

namespace {

// One context menu entry; code is the value that rightContextMenu() emits when the entry is
// chosen.
struct MenuEntry
{
    int code;
    const char *text;
    const char *ribbonId; // the ribbon control of the same job, or null
};

// The macro only marks the texts for translation; tr() in makeContextMenu() looks them up, so the
// context must stay the class name. Codes must be unique, as they are the keys of the action map
// there, and the two entries of a submenu need consecutive codes.
const MenuEntry kEntries[] = {
    {1, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "放大"), "ribbon_button_bilijia"},
    {2, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "缩小"), "ribbon_button_bilijian"},
    {3, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "单页"), "page_button_dy"},
    {4, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "单页连续"), "page_button_dylx"},
    {5, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "实际大小"), "ribbon_button_sjdx"},
    {6, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "适合宽度"), "ribbon_button_shiying"},
    {7, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "顺时针旋转90°"), "page_button_ssz"},
    {8, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "逆时针旋转90°"), "page_button_ni"},
    {9, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "全屏显示"), "ribbon_button_fullscreen"},
    {10, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "退出全屏"), nullptr},
    {11, QT_TRANSLATE_NOOP("MXFixedDocViewScene", "清空全部批注"), nullptr},
};

} // namespace

// The remark line is left out when the annotation has no remark.
QString MXFixedDocViewScene::annotationTip(const stAnnotMark &mark) const
{
    // Multi-argument arg(): a "%1" inside a creator's name stays as typed.
    if (!mark.remark.isEmpty())
        return QStringLiteral("创建者:%1 \r\n备注:%2\r\n修改时间:%3").arg(mark.creator, mark.remark, mark.modifyDate);
    return QStringLiteral("创建者:%1 \r\n修改时间:%2").arg(mark.creator, mark.modifyDate);
}

// Decides in a fixed order: no page under the position, then the annotation's details, then the
// coordinates if they are switched on.
QString MXFixedDocViewScene::coordinateText(QPoint pos)
{
    const int page = getPageNoByPos(pos);
    if (page == 0)
        return QString();
    const QRect area = getPageArea(page);
    // Adds the scroll offset and subtracts the page's corner: x = 100 with a scroll of 250 and a
    // page starting at 30 gives 320 on the page.
    const QPoint onPage(pos.x() + horizontalScrollBar()->value() - area.left(),
                        pos.y() + verticalScrollBar()->value() - area.top());
    const QPointF physical = viewPagePosTophysicalPagePos(page, QPointF(onPage));
    // Without a document or annotation manager the mark stays as constructed, and the coordinate
    // branch below decides.
    stAnnotMark mark;
    MXDocument *doc = getDoc();
    if (MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr)
        annots->hasAnnot(physical, page, mark);
    // This comes before the m_showMousePos test, so annotation details appear with tool 1 even
    // when the coordinate tip is off. A mark with no creator falls through to the coordinates.
    if (tool() == 1 && !mark.creator.isEmpty())
        return annotationTip(mark);
    if (!m_showMousePos)
        return QLatin1String("");
    const auto n = [](int v) { return QString::number(v); };
    // The first arg() call fills %1 to %9 and the second fills %10 and %11. QRect::right() and
    // bottom() name the last pixel inside, hence the + 1: left 10 and right 109 make a width of
    // 100.
    return QStringLiteral("屏幕坐标:%1 %2\r\n页号:%3\r\n页面坐标:%4 %5\r\n页面单位坐标:%6 %7\r\n页面区域:%8 %9 %10 %11")
        .arg(n(pos.x()), n(pos.y()), n(page), n(onPage.x()), n(onPage.y()), QString::number(physical.x()),
             QString::number(physical.y()), n(area.left()), n(area.top()))
        .arg(n(area.right() - area.left() + 1), n(area.bottom() - area.top() + 1));
}

void MXFixedDocViewScene::showCoordinate(QPoint pos)
{
    const QString text = coordinateText(pos);
    // No page there: a tip already shown stays.
    if (text.isNull())
        return;
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // showText() expects global coordinates, while pos is relative to the viewport.
    QToolTip::showText(viewport()->mapToGlobal(pos), text, viewport());
}

bool MXFixedDocViewScene::menuEntryEnabled(const QString &ribbonId) const
{
    // The host switches tools (EnableTools) on the frame's settings at any
    // time: a view in a frame reads that map as the menu is built; the map
    // given to setToolStates() serves a view without a frame.
    const MXSetting *setting = m_frame ? m_frame->getSetting() : nullptr;
    const QMap<QString, int> &states = setting ? setting->toolStates : m_toolStates;
    const auto state = states.constFind(ribbonId);
    // An id missing from the map counts as enabled; only a stored 0 disables the entry. The end
    // test must come first, as the end iterator has no value to read.
    return state == states.constEnd() || state.value() != 0;
}

// Creates an action for each table entry, then adds those that suit the current mode. The actions
// are children of the menu, so the ones not added are deleted with it too.
QMenu *MXFixedDocViewScene::makeContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(10));
    QMap<int, QAction *> actions;
    MXDocument *doc = getDoc();
    // Clearing needs a document and both permissions; if either is false, the entry is shown
    // disabled.
    const bool mayClear = doc && doc->getDocProperty(QStringLiteral("PermsEdit"), -1).toBool()
                          && doc->getDocProperty(QStringLiteral("PermsAnnot"), -1).toBool();
    for (const MenuEntry &entry : kEntries) {
        auto *action = new QAction(tr(entry.text), menu);
        if (entry.ribbonId)
            action->setEnabled(menuEntryEnabled(QLatin1String(entry.ribbonId)));
        if (entry.code == 11)
            action->setEnabled(mayClear);
        const int code = entry.code;
        connect(action, &QAction::triggered, this, [this, code]() { emit rightContextMenu(code); });
        actions.insert(code, action);
    }
    // In full-screen reading the menu holds the leave entry alone. It has no ribbon id, so the
    // tool states cannot disable it.
    if (isFullScreenRead()) {
        menu->addAction(actions.value(10));
        return menu;
    }
    menu->addAction(actions.value(9));
    menu->addSeparator();
    menu->addAction(actions.value(11));
    menu->addSeparator();
    // Each submenu takes the entry with code first and the one after it: first = 5 gives actual
    // size and fit width.
    const struct
    {
        const char *title;
        int first;
    } groups[] = {{QT_TR_NOOP("缩放"), 1}, {QT_TR_NOOP("页面显示"), 3}, {QT_TR_NOOP("页面大小"), 5},
                  {QT_TR_NOOP("页面旋转"), 7}};
    for (const auto &group : groups) {
        QMenu *sub = menu->addMenu(tr(group.title));
        sub->addAction(actions.value(group.first));
        sub->addAction(actions.value(group.first + 1));
    }
    return menu;
}

// exec() returns after the menu closes, and the chosen action's signal is emitted before that, so
// the menu can be deleted here. As a child of the view it would otherwise stay until the view
// goes, one more for each right click.
void MXFixedDocViewScene::createContextMenu()
{
    QMenu *menu = makeContextMenu();
    menu->exec(QCursor::pos());
    delete menu;
}
