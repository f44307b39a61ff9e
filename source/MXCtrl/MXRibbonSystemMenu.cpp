/*
 * Lays out the menu as a row of widgets: a column of entries at the left and, if one is added, a
 * recent-file page beside it. QMenu takes no size from such a layout, so each addition enlarges
 * the window by hand and then passes through fitContent(). The content may wait in a stored
 * function, which runs on the first show or lookup. Enable states given before that run are
 * queued, and are applied once the widgets exist.
 */
#include "MXRibbonSystemMenu.h"

#include "MXRibbonPageSystemPopup.h"
#include "MXRibbonPageSystemRecentFileList.h"
#include "MXScale.h"
#include "MXSystemAction.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const int kColumnWidth = 150;
const int kRecentWidth = 400;
const int kEntryHeight = 40;
const int kMargin = 10;
} // namespace

MXRibbonSystemMenu::MXRibbonSystemMenu(QWidget *parent)
    : QMenu(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, MXUtil_scalePixel(kMargin), MXUtil_scalePixel(kMargin), MXUtil_scalePixel(kMargin));
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Entries stay at the top of a menu made taller by the recent page.
    m_column->addStretch(1);
    // The design widths double as stretch factors, so the column and a recent page share spare
    // width at 150 to 400.
    m_row->addLayout(m_column, MXUtil_scalePixel(kColumnWidth));
    // Starts as the two margins only, 20 before scaling. Each entry then adds 40, so three entries
    // give 140.
    resize(MXUtil_scalePixel(kColumnWidth), 2 * MXUtil_scalePixel(kMargin));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource("appmenu/menu.qss"));
}

MXSystemAction *MXRibbonSystemMenu::addAction(const QPixmap &pixmap, QString text)
{
    auto *entry = new MXSystemAction(pixmap, text, this);
    m_entries.append(entry);
    // Each entry keeps its row height; the stretch below them takes the rest.
    entry->setMinimumHeight(MXUtil_scalePixel(kEntryHeight));
    // The stretch is the last item, so count() - 1 is the place just above it: with two entries
    // count() is 3 and the new one goes in at 2.
    m_column->insertWidget(m_column->count() - 1, entry, 0);
    resize(width(), height() + MXUtil_scalePixel(kEntryHeight));
    fitContent();
    connect(entry, &MXSystemAction::trigger, this, &QMenu::close);
    return entry;
}

MXRibbonPageSystemPopup *MXRibbonSystemMenu::addPageSystemPopup(const QString &title, QWidget *entry)
{
    auto *action = qobject_cast<MXSystemAction *>(entry);
    if (!action)
        return nullptr;
    auto *popup = new MXRibbonPageSystemPopup(title, this);
    action->setAttachWidget(popup);
    connect(popup, &MXRibbonPageSystemPopup::actionTrigger, this, &QMenu::close);
    return popup;
}

MXRibbonPageSystemRecentFileList *MXRibbonSystemMenu::addPageRecentFile(const QString &title)
{
    auto *page = new MXRibbonPageSystemRecentFileList(title, this);
    m_row->addWidget(page, MXUtil_scalePixel(kRecentWidth));
    resize(MXUtil_scalePixel(kColumnWidth) + MXUtil_scalePixel(kRecentWidth), height());
    fitContent();
    connect(page, &MXRibbonPageSystemRecentFileList::openRecentFile, this, &QMenu::close);
    return page;
}

void MXRibbonSystemMenu::fitContent()
{
    // A menu sizes itself by its actions, not by its layout: the height the
    // widgets need is given to it here.
    const int least = m_row->totalMinimumSize().height();
    setMinimumHeight(least);
    if (height() < least)
        resize(width(), least);
}

QList<MXSystemAction *> MXRibbonSystemMenu::entries()
{
    buildContent();
    return m_entries;
}

void MXRibbonSystemMenu::setContentBuilder(std::function<void()> build)
{
    m_build = std::move(build);
}

void MXRibbonSystemMenu::buildContent()
{
    if (!m_build)
        return;
    // Dropped before the call: a lookup from inside the build finds what
    // is there so far instead of building again.
    const std::function<void()> build = std::move(m_build);
    // A moved-from std::function has no specified state, so it is emptied explicitly;
    // isContentBuilt() and setEntryEnabled() depend on that test.
    m_build = nullptr;
    build();
    const QList<QPair<QString, bool>> pending = std::move(m_pendingEnabled);
    m_pendingEnabled.clear();
    // Runs after the build because findChild() needs existing widgets. A queued state overrides
    // one set during the build, and an id that matches nothing is skipped.
    for (const auto &state : pending) {
        if (QWidget *widget = findChild<QWidget *>(state.first))
            widget->setEnabled(state.second);
    }
}

QWidget *MXRibbonSystemMenu::entry(const QString &id)
{
    buildContent();
    // Without a real name findChild() could return an unrelated child, so an empty id gives null.
    return id.isEmpty() ? nullptr : findChild<QWidget *>(id);
}

void MXRibbonSystemMenu::setEntryEnabled(const QString &id, bool enabled)
{
    if (id.isEmpty())
        return;
    if (m_build) {
        // Going backwards keeps the remaining indexes valid while items are removed. Disabling and
        // then enabling one id leaves a single pending entry, the enabling one.
        for (int i = m_pendingEnabled.size() - 1; i >= 0; --i) {
            if (m_pendingEnabled.at(i).first == id)
                m_pendingEnabled.removeAt(i);
        }
        m_pendingEnabled.append({id, enabled});
        return;
    }
    if (QWidget *widget = findChild<QWidget *>(id))
        widget->setEnabled(enabled);
}

void MXRibbonSystemMenu::setVisible(bool visible)
{
    // Built before the base class shows the menu, so it appears at its full size; hiding builds
    // nothing.
    if (visible)
        buildContent();
    QMenu::setVisible(visible);
}
