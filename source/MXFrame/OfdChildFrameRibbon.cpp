// The OFD window's ribbon state: what updateRibbons(mask) refreshes, the
// save items, and the changed mark of the document's tab.

#include "OfdChildFrame.h"

#include "MXDocument.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXNaviPanel.h"
#include "MXPrintSet.h"
#include "MXNavigationBar.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemMenu.h"
#include "MXSetting.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QAbstractItemView>
#include <QUrl>

namespace {

const char kNaviButton[] = "ribbon_button_dhck";

} // namespace

void OfdChildFrame::updateRibbons(int mask)
{
    MXFRAME_INFO("OfdChildFrame::updateRibbons",
        QStringLiteral("OfdChildFrame::updateRibbons %1").arg(mask));
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    // Nothing is refreshed before a downloaded document is there.
    if (!QUrl::fromUserInput(doc->fileName()).isLocalFile() && !doc->isDownloadCloudFileFinished())
        return;
    if (mask & RibbonSeparator) {
        const MXSetting *settings = setting();
        setStyleSheet(QStringLiteral("QMainWindow::separator{ background:%1; width:3px; }")
                          .arg(settings ? settings->DefaultpPageBG : QStringLiteral("#a0a0a0")));
    }
    if (mask & RibbonSave)
        updateSaveBtn();
    if ((mask & RibbonAll) == RibbonAll)
        updateFullRibbon();
}

void OfdChildFrame::updateSaveBtn()
{
    MXRibbonBar *bar = ribbonBar();
    MXDocument *doc = getDoc();
    if (!bar || !doc)
        return;
    const MXSetting *settings = setting();
    const bool fSave = !settings || settings->f_save;
    const bool fSaveAs = !settings || settings->f_saveas;
    const bool exportAllowed = doc->getDocProperty(QStringLiteral("PermsExport"), -1).toBool();
    const bool save = fSave && SaveRight() && getDocChanged();
    const bool saveAs = fSaveAs && exportAllowed && SaveRight();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), save, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("ribbon_start_action_saveAs"), saveAs, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("quick_access_save"), save, bar->getQuickAccessBar());
    updateToolEnabled(QStringLiteral("quick_access_saveas"), saveAs, bar->getQuickAccessBar());
}

void OfdChildFrame::updateFullRibbon()
{
    MXDocument *doc = getDoc();
    const MXSetting *settings = setting();
    if (!settings)
        return;
    if (MXRibbonBar *bar = ribbonBar()) {
        bar->setVisible(settings->ribbonBarVisible && !doc->docHideToolbar());
        const struct {
            const char *id;
            QWidget *where;
            bool enabled;
        } direct[] = {
            {"ribbon_start_action_open", bar->getSystemMenu(), settings->f_open},
            {"quick_access_open", bar->getQuickAccessBar(), settings->f_open},
            {"ribbon_start_action_exit", bar->getSystemMenu(), settings->f_exit},
            {"ribbon_start_action_close", bar->getSystemMenu(), settings->f_close},
            {"ribbon_start_action_print", bar->getSystemMenu(),
                settings->f_print && MXPrintSet::documentAllowsPrint(doc)},
            {"quick_access_print", bar->getQuickAccessBar(),
                settings->f_print && MXPrintSet::documentAllowsPrint(doc)},
        };
        for (const auto &item : direct)
            updateToolEnabled(QLatin1String(item.id), item.enabled, item.where);
    }
    if (m_navi) {
        const bool hiddenByDocument = m_settingUp && doc->docHideWindowUI();
        m_navi->setVisible(settings->w_navigator && !hiddenByDocument && m_navi->hasViews());
        m_navi->setPanelVisible(m_naviOpen);
    }
    const QString navi = QLatin1String(kNaviButton);
    updateControlProp(navi, QStringLiteral("checkable"), true, QString());
    updateControlProp(navi, QStringLiteral("checked"), m_naviOpen, QString());
    updateControlProp(navi, QStringLiteral("enabled_if"), settings->w_navigator, QStringLiteral("enabled"));
    for (auto it = settings->toolStates.cbegin(); it != settings->toolStates.cend(); ++it)
        updateControlProp(it.key(), QStringLiteral("enabled_enableTool"), it.value() == 1,
            QStringLiteral("enabled"));
}

void OfdChildFrame::voteDocumentControls(bool loaded)
{
    MXRibbonBar *bar = ribbonBar();
    if (!bar)
        return;
    const QList<MXRibbonControl *> controls = bar->findChildren<MXRibbonControl *>();
    for (MXRibbonControl *control : controls)
        control->setWidgetProperty(QStringLiteral("enabled_doc"), loaded, QStringLiteral("enabled"));
    if (!loaded) {
        for (const char *id : {"ribbon_start_action_save", "ribbon_start_action_saveAs"})
            updateToolEnabled(QLatin1String(id), false, bar->getSystemMenu());
        for (const char *id : {"quick_access_save", "quick_access_saveas"})
            updateToolEnabled(QLatin1String(id), false, bar->getQuickAccessBar());
    }
}

void OfdChildFrame::onDocContentChanged(bool changed)
{
    // The flag is what save() and close() go by: it is kept even while the
    // window has no tab yet.
    setDocChanged(changed);
    if (MXTitleBar *bar = m_frame ? m_frame->titleBar() : nullptr) {
        MXNavigationBar *tabs = bar->naviBar();
        if (MXTitleBarTabItem *item = tabs->findItem(this)) {
            item->setChanged(changed);
            // The strip draws the mark at its next repaint.
            for (QAbstractItemView *list : tabs->findChildren<QAbstractItemView *>())
                list->viewport()->update();
        }
    }
    updateSaveBtn();
    if (m_navi)
        m_navi->updateThumbnailView();
}
