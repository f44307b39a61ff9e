// The context menu of a document tab: copying its name or path, opening
// its folder, and closing it or groups of tabs.

#include "MXFrame.h"

#include "FavoritesAddDialog.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXMenuStyle_p.h"
#include "MXNavigationBar.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScopedPointer>
#include <QUrl>

MXFixedChildFrame *MXFrame::tabWindow(int index) const
{
    // The tab knows its window (the home page, once built, is no tab).
    MXTitleBar *bar = const_cast<MXFrame *>(this)->titleBar();
    MXTitleBarTabItem *item = bar ? bar->naviBar()->getItem(index) : nullptr;
    return item ? qobject_cast<MXFixedChildFrame *>(item->getChildFrame()) : nullptr;
}

int MXFrame::closeTabs(int from, int stop)
{
    MXTitleBar *bar = const_cast<MXFrame *>(this)->titleBar();
    if (!bar)
        return stop;
    MXNavigationBar *tabs = bar->naviBar();
    int i = from;
    while (i < (stop < 0 ? tabs->getTabCount() : stop)) {
        // Whether the tab went is read from the strip: a window that asks
        // first keeps its tab until the answer.
        const int before = tabs->getTabCount();
        tabs->removeTab(i);
        if (tabs->getTabCount() < before) {
            if (stop >= 0)
                --stop;
            continue;
        }
        ++i;
    }
    return stop;
}

QMenu *MXFrame::makeTabMenu(int index)
{
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(20));
    MXFixedChildFrame *window = tabWindow(index);
    QPointer<MXFixedChildFrame> clicked(window);
    if (window && !window->isMyCloudFile()) {
        menu->addAction(tr("复制文件名"), this, [clicked]() {
            MXDocument *doc = clicked ? clicked->getDoc() : nullptr;
            if (!clicked)
                return;
            const QString name = doc && doc->isUrl() ? doc->cloudFileName()
                                                     : QFileInfo(clicked->getFilePath()).fileName();
            QApplication::clipboard()->setText(name);
        });
        menu->addAction(tr("复制文件路径"), this, [clicked]() {
            if (clicked)
                QApplication::clipboard()->setText(QDir::toNativeSeparators(clicked->getFilePath()));
        });
        if (window->getDoc() && !window->getDoc()->isUrl()) {
            menu->addAction(tr("打开所在路径"), this, [clicked]() {
                if (clicked)
                    QDesktopServices::openUrl(
                        QUrl::fromLocalFile(QFileInfo(clicked->getFilePath()).absolutePath()));
            });
        }
        menu->addAction(tr("添加至收藏夹"), this, [this, clicked]() {
            // The right-clicked tab's document, whichever tab is active.
            if (!clicked)
                return;
            FavoritesAddDialog dialog(this, clicked);
            dialog.doModel();
        });
        menu->addSeparator();
    }
    MXNavigationBar *tabs = titleBar() ? titleBar()->naviBar() : nullptr;
    if (!tabs)
        return menu;
    menu->addAction(tr("关闭"), this, [tabs, index]() { tabs->removeTab(index); });
    menu->addAction(tr("关闭所有"), this, [this]() { closeTabs(0, -1); });
    // Counted on the strip: the home page, built only when the user goes
    // there, may or may not share the stack with the documents.
    const int count = tabs->getTabCount();
    if (count >= 2) {
        menu->addAction(tr("关闭其他"), this, [this, index]() {
            // The clicked tab is never asked.
            const int at = closeTabs(0, index);
            closeTabs(at + 1, -1);
        });
    }
    if (index < count - 1)
        menu->addAction(tr("关闭右侧其他"), this, [this, index]() { closeTabs(index + 1, -1); });
    if (index >= 1)
        menu->addAction(tr("关闭左侧其他"), this, [this, index]() { closeTabs(0, index); });
    return menu;
}

void MXFrame::on_tab_custom_context_menu(int index)
{
    MXFRAME_INFO("MXFrame::on_tab_custom_context_menu",
        QStringLiteral("MXFrame::on_tab_custom_context_menu: %1").arg(index));
    QScopedPointer<QMenu> menu(makeTabMenu(index));
    menu->exec(QCursor::pos());
}

void MXFrame::removeWindowTab(MXFixedChildFrame *window)
{
    MXTitleBar *bar = titleBar();
    if (!bar)
        return;
    MXNavigationBar *tabs = bar->naviBar();
    if (MXTitleBarTabItem *item = tabs->findItem(window))
        tabs->removeTab(item);
}

void MXFrame::dropFailedWindow(MXFixedChildFrame *window, const QString &text)
{
    MXDocument *doc = window->getDoc();
    // The file the failure is about, on a line of its own: a local path as
    // this system writes it, an address without its query.
    const QString file = doc ? doc->fileName() : window->property("mxOpeningPath").toString();
    QString shown;
    if (MXUtil_isWebFile(file))
        shown = QUrl(file).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    else
        shown = QDir::toNativeSeparators(MXDocument::toLocalFilePath(file));
    // A download that arrived whole but is no document says so: it did not
    // fail to download.
    const QString why = doc && !doc->loadError().isEmpty() ? doc->loadError() : text;
    QStringList lines {why};
    // An open that made no document: why, under the file (a reason that
    // names the file already stands for both lines).
    const QString reason = doc ? QString() : MXDocManager::instance()->openError();
    if (!shown.isEmpty() && !reason.contains(shown))
        lines << shown;
    if (!reason.isEmpty())
        lines << reason;
    MXMessageBox::information(window, tr("错误"), lines.join(QLatin1Char('\n')), MXMessageBox::Ok, MXMessageBox::Error);
    if (!doc)
        return;
    QString name = doc->fileName();
    MXGlobalManager::instance()->recentFileManager()->removeFile(name);
    removeWindowTab(window);
}
