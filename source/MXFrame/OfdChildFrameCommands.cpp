// The OFD window's commands: the move, select and annotation tools with the
// style pop-up, zoom, pages, reading modes, rotation, full-screen reading,
// the page view's context menu, clearing annotations, the watermark
// commands and the application menu.

#include "OfdChildFrame.h"

#include "Export.h"
#include "MXAboutDialog.h"
#include "MXAnnotPanel.h"
#include "MXConvertDlg.h"
#include "MXDocAnnotManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXThanksDialog.h"
#include "MXUpdateManager.h"
#include "MXViewCommands.h"
#include "MXWatermarkCommands.h"

#include <QMenu>
#include <QWidgetAction>

#include <algorithm>
#include <iterator>
#include <QWidgetAction>

namespace {

// The annotation tools: button number, the style's kind (-1: the kind
// stays), the view's tool and the window's tool.
struct AnnotTool
{
    // The number triggeredAnnotPanel is called with. 4 and 5 have no row because they open the
    // style pop-ups and pick no tool.
    int index;
    // Handed to the annotation panel before the tool is set. With -1 the panel keeps whatever kind
    // was picked last.
    int kind;
    // Every row that has a kind shares view tool 5, so the view's number alone can't tell a line
    // from a rectangle.
    int viewTool;
    // Ends up in m_tool, where 0 is the move tool and 1 the select tool. It tells apart the tools
    // that share view tool 5, and onAnnotAdded relies on it.
    int windowTool;
};

// The window's number is not a fixed offset from the button's, so it has to be looked up: button 6
// gives 8, button 7 gives 7 and button 12 gives 13. Each button number may appear only once, since
// the search stops at the first match.
const AnnotTool kAnnotTools[] = {
    {1, ANNOT_LINE, 5, 2},
    {2, ANNOT_RECT, 5, 3},
    {3, ANNOT_PEN, 5, 4},
    {6, ANNOT_TEXT, 5, 8},
    {7, -1, 7, 7},
    {8, -1, 8, 9},
    {9, -1, 9, 10},
    {10, -1, 10, 11},
    {11, ANNOT_ELLIPSE, 5, 12},
    {12, ANNOT_NOTE_BOX, 5, 13},
    {13, ANNOT_ARROW, 5, 14},
    {14, ANNOT_POLYGON, 5, 15},
    {15, ANNOT_POLYLINE, 5, 16},
    {16, ANNOT_HANDWRITING, 5, 17},
    {17, ANNOT_PRINT_MASK, 5, 18},
    {18, ANNOT_DISPLAY_MASK, 5, 19},
    {19, ANNOT_CLOUD, 5, 20},
    {20, ANNOT_LINK, 5, 21},
};

} // namespace

// Returns the window's tool number, not the view's: with the rectangle tool picked this is 3 while
// the view holds 5.
int OfdChildFrame::currentTool() const
{
    return m_tool;
}

// --- Tools ----------------------------------------------------------------------------

void OfdChildFrame::setTools(int viewTool, int windowTool)
{
    // Without a view the window's number is still recorded, so m_tool can be set while no view has
    // taken the tool.
    if (MXDocViewScene *view = getView())
        view->setTool(viewTool);
    m_tool = windowTool;
}

void OfdChildFrame::onMoveaction()
{
    setTools(0, 0);
    updateMouseBtn();
    if (MXDocViewScene *view = getView()) {
        // Undoes the display that a mask tool switched on in triggeredAnnotPanel; the repaint has
        // to come after it to show the change.
        view->setMaskAnnotVisible(ANNOT_OTHER, false);
        view->updateView(-1);
    }
}

void OfdChildFrame::onSelectaction()
{
    setTools(3, 1);
    updateMouseBtn();
    if (MXDocViewScene *view = getView()) {
        view->setMaskAnnotVisible(ANNOT_OTHER, false);
        view->updateView(-1);
    }
}

void OfdChildFrame::onAnnotAdded()
{
    // Window tool numbers, not button numbers: line, rectangle, pen, ellipse, arrow, print mask
    // and display mask. After one annotation these fall back to the move tool, while others, such
    // as text (8) or polygon (15), stay active for the next one. A new row in kAnnotTools stays
    // active unless its window number is added here.
    static const int oneDrag[] = {2, 3, 4, 12, 14, 18, 19};
    MXDocViewScene *view = getView();
    // The signal arrives through a queued connection, so the user may have changed tools since the
    // annotation was made. Both numbers are therefore read now, and a tool outside the list is
    // left alone.
    if (view && view->tool() == 5 && std::find(std::begin(oneDrag), std::end(oneDrag), m_tool) != std::end(oneDrag))
        onMoveaction();
}

bool OfdChildFrame::SetSelectState(int state)
{
    MXFRAME_INFO("OfdChildFrame::SetSelectState",
        QStringLiteral("OfdChildFrame::SetSelectState: %1").arg(state));
    // Only 0 and 1 switch tools. Other values change nothing, yet the result is still true.
    if (state == 0)
        onMoveaction();
    else if (state == 1)
        onSelectaction();
    return true;
}

void OfdChildFrame::triggeredAnnotPanel(int nIndex)
{
    MXDocViewScene *view = getView();
    // openStylePopup uses both the panel and the view without checking them again, so this test
    // must stay ahead of that call.
    if (!m_annotPanel || !view)
        return;
    // Before a document is there the tools have nothing to draw on.
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    // Must come before the table search: a mask tool makes its own kind visible further down, and
    // doing this afterwards could take that away again.
    view->setMaskAnnotVisible(ANNOT_OTHER, false);
    if (MXDocAnnotManager *annots = doc->getAnnotManager())
        annots->setAnnotationArg(m_annotPanel->getAnnotSetting());
    // The style buttons leave the current tool and m_tool as they are, and return before the tool
    // buttons are refreshed.
    if (nIndex == 4 || nIndex == 5) {
        openStylePopup(nIndex == 4 ? 0 : 1,
            nIndex == 4 ? "annot_button_setting_line" : "annot_button_setting_color");
        // The pop-up blocks until it is closed, so the button is refreshed after the user has had
        // the chance to choose another colour.
        if (nIndex == 5)
            updateAnnotColorSettingBtn();
        return;
    }
    // A number without a row changes no tool; the view and the buttons are still refreshed below.
    for (const AnnotTool &tool : kAnnotTools) {
        if (tool.index != nIndex)
            continue;
        if (tool.kind >= 0)
            m_annotPanel->setAnnotType(enAnnotType(tool.kind));
        setTools(tool.viewTool, tool.windowTool);
        // Only the two mask tools show their kind while they are in use. For button 17 the view
        // gets tool 5, m_tool becomes 18 and the print masks are made visible.
        if (tool.kind == ANNOT_PRINT_MASK || tool.kind == ANNOT_DISPLAY_MASK)
            view->setMaskAnnotVisible(enAnnotType(tool.kind), true);
        break;
    }
    view->updateView(-1);
    updateMouseBtn();
}

// The caller must have checked m_annotPanel and the view. The page is switched before the menu
// opens, and if the ribbon has no such control the method ends with the page switched and no menu
// shown.
void OfdChildFrame::openStylePopup(int page, const char *id)
{
    m_annotPanel->UpdateAnnotPanel(page);
    MXRibbonBar *bar = ribbonBar();
    auto *control = bar ? bar->control(QLatin1String(id)) : nullptr;
    getView()->updateView(-1);
    QWidget *button = control ? control->contentWidget() : nullptr;
    if (!button)
        return;
    // Just below the button's left edge.
    const QPoint at = button->mapToGlobal(QPoint(0, button->height()))
        + QPoint(MXUtil_scalePixel(7), MXUtil_scalePixel(9));
    // Runs its own event loop and returns once the menu is closed; triggeredAnnotPanel counts on
    // that wait.
    annotMenu()->exec(at);
}

// --- Zoom, pages, reading modes ---------------------------------------------------------

void OfdChildFrame::onScaleUp()
{
    MXViewCommands::scaleUp(getView(), getDoc());
    // The document's scaleChanged signal leads to updateZoom too. Calling it here keeps the zoom
    // display right without depending on that signal.
    updateZoom();
}

void OfdChildFrame::onScaleDown()
{
    MXViewCommands::scaleDown(getView(), getDoc());
    updateZoom();
}

void OfdChildFrame::onZoomBox(int which)
{
    // 0 reads the ribbon's zoom box, any other value the page bar's. The object name tells the
    // ribbon helper which typed text to apply.
    onScaleChange(which == 0 ? QStringLiteral("ribbon_button_bili") : QStringLiteral("page_button_bili"));
}

void OfdChildFrame::onScaleChange(QString objName)
{
    // The display is refreshed only when the helper reports that it applied the typed zoom.
    if (m_ribbon.applyTypedZoom(objName, getView(), getDoc()))
        updateZoom();
}

void OfdChildFrame::triggeredShowRate(int type)
{
    MXViewCommands::showRate(getView(), getDoc(), type);
    updateZoom();
}

void OfdChildFrame::triggeredShowMode(int mode)
{
    if (MXDocViewScene *view = getView())
        view->changeReadMode(mode);
    // The buttons are set from the view's own state, not from the mode asked for.
    updateReadModeBtn();
}

void OfdChildFrame::updateZoom()
{
    m_ribbon.updateZoom(getView(), getDoc());
}

void OfdChildFrame::updatePageBtn()
{
    m_ribbon.updatePages(getView(), getDoc());
}

void OfdChildFrame::updateReadModeBtn()
{
    m_ribbon.updateReadMode(getView());
}

void OfdChildFrame::onGotoAction()
{
    if (MXDocViewScene *view = getView(); view && getDoc()) {
        view->gotoPage(m_ribbon.typedPage());
        // The other page of the row already shown changes no current page,
        // and no signal says so: the field shows the current page again.
        updatePageBtn();
    }
}

void OfdChildFrame::triggeredHeadPage()
{
    MXViewCommands::firstPage(getView());
}

void OfdChildFrame::triggeredFrontPage()
{
    MXViewCommands::previousPage(getView());
}

void OfdChildFrame::triggeredNextPage()
{
    MXViewCommands::nextPage(getView());
}

void OfdChildFrame::triggeredTailPage()
{
    MXViewCommands::lastPage(getView(), getDoc());
}

bool OfdChildFrame::GotoFirstPage()
{
    MXFRAME_INFO("OfdChildFrame::GotoFirstPage", QStringLiteral("OfdChildFrame::GotoFirstPage"));
    triggeredHeadPage();
    return true;
}

bool OfdChildFrame::GotoLastPage()
{
    MXFRAME_INFO("OfdChildFrame::GotoLastPage", QStringLiteral("OfdChildFrame::GotoLastPage"));
    triggeredTailPage();
    return true;
}

bool OfdChildFrame::GotoPreviousPage()
{
    MXFRAME_INFO("OfdChildFrame::GotoPreviousPage", QStringLiteral("OfdChildFrame::GotoPreviousPage"));
    triggeredFrontPage();
    return true;
}

bool OfdChildFrame::GotoNextPage()
{
    MXFRAME_INFO("OfdChildFrame::GotoNextPage", QStringLiteral("OfdChildFrame::GotoNextPage"));
    triggeredNextPage();
    return true;
}

void OfdChildFrame::triggeredRightTurn()
{
    if (MXDocument *doc = getDoc()) {
        MXFRAME_INFO("OfdChildFrame::triggeredRightTurn", QStringLiteral("右旋转"));
        // The new rotation is worked out from the document's present one, so repeated calls keep
        // turning the page.
        doc->setRotate(MXViewCommands::turnedRight(doc->getRotate()));
    }
}

void OfdChildFrame::triggeredLeftTurn()
{
    if (MXDocument *doc = getDoc()) {
        MXFRAME_INFO("OfdChildFrame::triggeredLeftTurn", QStringLiteral("左旋转"));
        doc->setRotate(MXViewCommands::turnedLeft(doc->getRotate()));
    }
}

void OfdChildFrame::onFullScreenRead()
{
    const MXSetting *settings = setting();
    // Needs a view but no document. Without settings, 0 is passed.
    if (getView())
        switchFullScreenRead(settings ? settings->IsFullScreenInOther : 0);
}

void OfdChildFrame::onRightContextMenu(int index)
{
    // The menu's numbers are its own: entry 3 asks for reading mode 1 and entry 4 for mode 0.
    // Entries 9 and 10 run the same command, and unknown numbers do nothing.
    switch (index) {
    case 1: onScaleUp(); break;
    case 2: onScaleDown(); break;
    case 3: triggeredShowMode(1); break;
    case 4: triggeredShowMode(0); break;
    case 5: triggeredShowRate(2); break;
    case 6: triggeredShowRate(3); break;
    case 7: triggeredRightTurn(); break;
    case 8: triggeredLeftTurn(); break;
    case 9:
    case 10: onFullScreenRead(); break;
    case 11: triggeredClearAnnot(); break;
    default: break;
    }
}

// --- Annotations and watermarks ---------------------------------------------------------

void OfdChildFrame::triggeredClearAnnot()
{
    MXDocument *doc = getDoc();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (!annots)
        return;
    const int answer = MXMessageBox::information(this, tr("提示"), tr("您确定删除所有批注吗？"),
        MXMessageBox::Yes | MXMessageBox::No);
    // Anything but an explicit Yes, closing the box included, keeps the annotations.
    if (answer != MXMessageBox::Yes)
        return;
    annots->deleteAnnot(0);
    if (MXDocViewScene *view = getView()) {
        view->setMaskAnnotVisible(ANNOT_OTHER, false);
        view->updateView(-1);
    }
    MXFRAME_INFO("OfdChildFrame::triggeredClearAnnot", QStringLiteral("清空所有批注"));
}

void OfdChildFrame::triggeredWatermarkDialog()
{
    const QString creator = m_frame ? m_frame->getUserName() : QString();
    // The order of the tests matters. Without a document no dialog opens, the thumbnails are
    // redrawn only if the dialog reports success, and the navigation panel is tested last so that
    // its absence doesn't keep the dialog from opening.
    if (getDoc() && MXWatermarkCommands::watermarkDialog(getView(), creator) && m_navi)
        m_navi->updateThumbnailView();
}

void OfdChildFrame::triggeredAntiFakeDialog()
{
    if (getDoc() && MXWatermarkCommands::antiFakeDialog(getView()) && m_navi)
        m_navi->updateThumbnailView();
}

void OfdChildFrame::triggeredWatermarkMngDialog()
{
    if (getDoc() && MXWatermarkCommands::clearAllWatermarks(getView()) && m_navi)
        m_navi->updateThumbnailView();
}

// --- Application menu -----------------------------------------------------------------

void OfdChildFrame::on_appmenu_export_clicked()
{
    if (!getDoc())
        return;
    // On the heap: closing this window while the export runs takes the
    // dialog with it.
    const QPointer<Export> dialog = new Export(this);
    dialog->exec();
    // If the window was destroyed during exec, its child dialog went with it, the pointer is null
    // and this delete does nothing. In that case this object is gone too, so no member may be used
    // from here on.
    delete dialog.data();
}

void OfdChildFrame::onTriggeredOFD2PDF()
{
    // Parented to the main frame and not to this window, and opened whether or not a document is
    // loaded.
    MXConvertDlg dialog(m_frame);
    dialog.doModel();
}

void OfdChildFrame::on_appmenu_about_clicked()
{
    auto *dialog = new MXAboutDialog(this);
    dialog->doModel();
}

void OfdChildFrame::on_appmenu_thanks_clicked()
{
    auto *dialog = new MXThanksDialog(this);
    dialog->doModel();
}

void OfdChildFrame::on_appmenu_helpmenu_manual_clicked()
{
    m_frame->openUserManual();
}

void OfdChildFrame::on_appmenu_openmenu_local_clicked()
{
    m_frame->openFile();
}

void OfdChildFrame::on_appmenu_openmenu_remote_clicked()
{
    m_frame->openCloud();
}

void OfdChildFrame::on_appmenu_historyfile_clicked(QString fileName)
{
    m_frame->openFile(fileName);
}

void OfdChildFrame::on_appmenu_save_clicked()
{
    m_frame->saveFile();
}

void OfdChildFrame::on_appmenu_saveas_clicked()
{
    m_frame->saveFileAs();
}

void OfdChildFrame::on_appmenu_close_clicked()
{
    m_frame->closeFile();
}

void OfdChildFrame::on_appmenu_exit_clicked()
{
    // The top-level window: in the program its closing asks every tab.
    window()->close();
}

void OfdChildFrame::on_change_item_index()
{
    m_frame->activateNextSubWindow();
}

void OfdChildFrame::on_appmenu_update_clicked()
{
    // In plug-in mode the command ends here, before the update manager is touched.
    if (m_frame->isPluginMode()) {
        MXMessageBox::information(this, tr("提示"), tr("插件里面不支持该功能。"), MXMessageBox::Ok,
            MXMessageBox::Information);
        return;
    }
    // The update asks to close the reader itself, once it holds a newer
    // package that verified.
    MXUpdateManager::instance()->onCreate(this, true);
    // Records that the command was run, not that an update was installed.
    MXFRAME_INFO("on_appmenu_update_clicked", tr("更新软件"));
}
