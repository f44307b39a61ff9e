// The OFD window's ribbon state: what updateRibbons(mask) refreshes, the
// save items, and the changed mark of the document's tab.

#include "OfdChildFrame.h"

#include "MXAnnotPanel.h"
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
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>
#include <QUrl>

namespace {

// The button whose checked state follows m_naviOpen.
const char kNaviButton[] = "ribbon_button_dhck";

} // namespace

// Each bit of the mask refreshes one group. The groups read the current state of window, document
// and settings themselves, so a caller only names what may have changed and may repeat a call
// freely.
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
        const QString sheet = QStringLiteral("QMainWindow::separator{ background:%1; width:3px; }")
                                  .arg(settings ? settings->DefaultpPageBG : QStringLiteral("#a0a0a0"));
        // Setting a style sheet restyles the whole window, ribbon included:
        // only a changed colour is worth that.
        if (sheet != styleSheet())
            setStyleSheet(sheet);
    }
    if (mask & RibbonMouseTools)
        updateMouseBtn();
    if (mask & RibbonZoom)
        updateZoom();
    if (mask & RibbonPages)
        updatePageBtn();
    if (mask & RibbonReadMode)
        updateReadModeBtn();
    if (mask & RibbonSave)
        updateSaveBtn();
    if (mask & RibbonPerms)
        updatePermsBtn();
    if (mask & RibbonSeals)
        updateSignBtn();
    // Needs every bit of RibbonAll. A plain "mask & RibbonAll" would run the full refresh for a
    // single group as well.
    if ((mask & RibbonAll) == RibbonAll)
        updateFullRibbon();
}

// Makes the buttons show m_tool. The codes in the table are distinct, so at most one button ends
// up checked, and none when the tool has no button here.
void OfdChildFrame::updateMouseBtn()
{
    // The buttons of the window's tools, with the tool code each stands for.
    static const struct {
        const char *id;
        int tool;
    } buttons[] = {
        {"ribbon_button_yidong", 0}, {"ribbon_button_xuanze", 1}, {"annot_button_line", 2},
        {"annot_button_range", 3}, {"annot_button_pen", 4}, {"annot_button_circle", 12},
        {"annot_button_arrow", 14}, {"annot_button_polygon", 15}, {"annot_button_polyline", 16},
        {"annot_button_handwriting", 17}, {"annot_button_cloud", 20}, {"annot_button_link", 21},
        {"annot_button_high_light", 7}, {"annot_button_print_mask", 18},
        {"annot_button_display_mask", 19}, {"annot_button_free_text", 8}, {"annot_button_note_box", 13},
        {"annot_button_under_line", 9}, {"annot_button_squiggly_line", 10},
        {"annot_button_strikeout_line", 11}, {"stamp_button_sign", 5}, {"stamp_button_cross_page_sign", 6},
    };
    // Comes before the checked state, since a Qt button that is not checkable ignores being
    // checked.
    for (const auto &button : buttons)
        updateControlProp(QLatin1String(button.id), QStringLiteral("checkable"), true, QString());
    // Writes every button, not just the current one: that is what releases the button of the
    // previous tool.
    for (const auto &button : buttons)
        updateControlProp(QLatin1String(button.id), QStringLiteral("checked"), m_tool == button.tool, QString());
}

// Applies the document's permissions to the controls. PermsEdit is required throughout: without it
// export, import, watermarks, annotations and seals are all off, whatever their own permissions
// say.
void OfdChildFrame::updatePermsBtn()
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    const auto perm = [doc](const char *name) {
        return doc->getDocProperty(QLatin1String(name), -1).toBool();
    };
    const bool edit = perm("PermsEdit");
    const QString enabled = QStringLiteral("enabled");
    // Permissions go under a name of their own, as updateFullRibbon() uses "enabled_if" and
    // "enabled_enableTool", which keeps one reason for disabling a control apart from another.
    const QString perms = QStringLiteral("enabled_perms");
    const MXSetting *settings = setting();
    setExportEnabled(perm("PermsExport") && (!settings || settings->f_export) && edit);
    // Import has no document permission of its own and follows the setting and PermsEdit. For
    // both, missing settings count as allowed.
    setImportEnabled((!settings || settings->f_import) && edit);
    const bool watermarks = perm("PermsWatermark") && edit;
    for (const char *id : {"page_button_watermark", "page_button_watermark_mng"})
        updateControlProp(QLatin1String(id), perms, watermarks, enabled);
    // The link tool is not an annotation of the document's pages to guard.
    const bool annotate = perm("PermsAnnot") && edit;
    for (const char *id : {"annot_button_line", "annot_button_range", "annot_button_pen",
             "annot_button_circle", "annot_button_arrow", "annot_button_polygon", "annot_button_polyline",
             "annot_button_high_light", "annot_button_free_text", "annot_button_note_box",
             "annot_button_under_line", "annot_button_squiggly_line", "annot_button_strikeout_line",
             "annot_button_handwriting", "annot_button_cloud", "annot_button_print_mask",
             "annot_button_display_mask"})
        updateControlProp(QLatin1String(id), perms, annotate, enabled);
    const bool seal = edit && perm("PermsSignature");
    for (const char *id : {"stamp_button_sign", "stamp_button_cross_page_sign"})
        updateControlProp(QLatin1String(id), perms, seal, enabled);
}

// Tints the colour button's picture with the current stroke colour. It starts from the icon now on
// the button, so each tint is painted over the one before.
void OfdChildFrame::updateAnnotColorSettingBtn()
{
    MXRibbonBar *bar = ribbonBar();
    if (!m_annotPanel || !bar)
        return;
    // A tab not built yet is coloured when it is built (loadRibbonBar).
    auto *control = bar->builtControl(QStringLiteral("annot_button_setting_color"));
    auto *button = control ? qobject_cast<QToolButton *>(control->contentWidget()) : nullptr;
    if (!button)
        return;
    const QPixmap picture = button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::On);
    button->setIcon(QIcon(changeColor(m_annotPanel->getAnnotSetting()->strokeColor, picture)));
}

// Repaints the visible pixels of a picture in one colour and leaves its faint and transparent ones
// alone, so the shape stays and only the colour changes.
QPixmap OfdChildFrame::changeColor(QColor color, const QPixmap &picture)
{
    // This format stores each pixel as one 32-bit 0xAARRGGBB value, which is what lets the loop
    // read a scan line as QRgb.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb paint = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The alpha is the top byte, so the comparison holds exactly for an alpha of 0x65
            // (101) or more: 0x65000000 passes, 0x64FFFFFF does not. The pixel then takes the
            // alpha of the paint too.
            if (quint32(line[x]) > 0x64FFFFFFu)
                line[x] = paint;
        }
    }
    return QPixmap::fromImage(image);
}

// Sets the save items of the system menu and the quick access bar alike. It reads the changed
// flag, so it has to run after that flag is set.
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
    // Save needs something to write. Save as does not, but it makes a copy and so asks for the
    // export permission instead.
    const bool save = fSave && SaveRight() && getDocChanged();
    const bool saveAs = fSaveAs && exportAllowed && SaveRight();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), save, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("ribbon_start_action_saveAs"), saveAs, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("quick_access_save"), save, bar->getQuickAccessBar());
    updateToolEnabled(QStringLiteral("quick_access_saveas"), saveAs, bar->getQuickAccessBar());
}

// Refreshes what no single group covers. It relies on updateRibbons() having checked that there is
// a document, and unlike the smaller updates it does nothing at all without settings.
void OfdChildFrame::updateFullRibbon()
{
    MXDocument *doc = getDoc();
    const MXSetting *settings = setting();
    if (!settings)
        return;
    if (MXRibbonBar *bar = ribbonBar()) {
        bar->setVisible(settings->ribbonBarVisible && !doc->docHideToolbar());
        // Not static, unlike the table of tools: the bars, settings and print permission have to
        // be read anew on each call.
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
        // The document's wish to hide the window's panels counts only while the window is being
        // set up. A later refresh goes by the setting and by whether the panel has views.
        const bool hiddenByDocument = m_settingUp && doc->docHideWindowUI();
        m_navi->setVisible(settings->w_navigator && !hiddenByDocument && m_navi->hasViews());
        m_navi->setPanelVisible(m_naviOpen);
    }
    const QString navi = QLatin1String(kNaviButton);
    updateControlProp(navi, QStringLiteral("checkable"), true, QString());
    updateControlProp(navi, QStringLiteral("checked"), m_naviOpen, QString());
    updateControlProp(navi, QStringLiteral("enabled_if"), settings->w_navigator, QStringLiteral("enabled"));
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"),
        tr("共%1页").arg(doc->getPageCount()), QString());
    m_ribbon.updateGotoRange(doc->getPageCount());
    updateAnnotColorSettingBtn();
    // Only the value 1 enables a tool; any other listed value disables it. Tools that are not
    // listed are left alone.
    for (auto it = settings->toolStates.cbegin(); it != settings->toolStates.cend(); ++it)
        updateControlProp(it.key(), QStringLiteral("enabled_enableTool"), it.value() == 1,
            QStringLiteral("enabled"));
}

// Passes the document's state to the ribbon controls and switches the save items off when no
// document is loaded.
void OfdChildFrame::voteDocumentControls(bool loaded)
{
    MXRibbonBar *bar = ribbonBar();
    if (!bar)
        return;
    m_ribbon.voteDocument(loaded);
    // There is no matching branch for a loaded document, because whether saving is possible then
    // depends on changes, rights and settings, which updateSaveBtn() weighs.
    if (!loaded) {
        for (const char *id : {"ribbon_start_action_save", "ribbon_start_action_saveAs"})
            updateToolEnabled(QLatin1String(id), false, bar->getSystemMenu());
        for (const char *id : {"quick_access_save", "quick_access_saveas"})
            updateToolEnabled(QLatin1String(id), false, bar->getQuickAccessBar());
    }
}

// Carries a change of the document to the window's flag, the mark on the tab, the save items and
// the thumbnails.
void OfdChildFrame::onDocContentChanged(bool changed)
{
    // The flag is what save() and close() go by: it is kept even while the
    // window has no tab yet.
    setDocChanged(changed);
    // The window may have no frame, and the frame may hold no tab for it; both cases skip only the
    // mark.
    if (MXTitleBar *bar = m_frame ? m_frame->titleBar() : nullptr) {
        MXNavigationBar *tabs = bar->naviBar();
        if (MXTitleBarTabItem *item = tabs->findItem(this)) {
            item->setChanged(changed);
            // The strip draws the mark at its next repaint.
            for (QAbstractItemView *list : tabs->findChildren<QAbstractItemView *>())
                list->viewport()->update();
        }
    }
    // Runs after setDocChanged() above, since the save item is enabled from that flag.
    updateSaveBtn();
    if (m_navi)
        m_navi->updateThumbnailView();
}

// Without a navigation panel the value is dropped, not remembered, so a panel created later needs
// updatePermsBtn() to run again.
void OfdChildFrame::setExportEnabled(bool enabled)
{
    if (m_navi)
        m_navi->setExportEnabled(enabled);
}

void OfdChildFrame::setImportEnabled(bool enabled)
{
    if (m_navi)
        m_navi->setImportEnabled(enabled);
}
