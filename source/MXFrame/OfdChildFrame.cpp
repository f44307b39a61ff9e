/*
 * Builds the tab window of one OFD document around its page view and turns ribbon, shortcut and
 * right-click events into calls on that window. The constructor creates the view first, because
 * the navigation dock and the signal connections are made from it; the ribbon follows separately
 * in loadRibbonBar(). From then on a ribbon control's object name and signal signature are looked
 * up in one table, whose row names the member to run and, where needed, its number. Pop-up menus
 * are created on first use and kept. A right click leaves its page and position in members, which
 * the menu's delete command reads afterwards.
 */
#include "OfdChildFrame.h"

#include "FixedFrameUILoad.h"
#include "MXAnnotPanel.h"
#include "MXDocAnnotManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMenuStyle_p.h"
#include "MXGlobalManager.h"
#include "MXLinkAnnotDialog.h"
#include "MXNaviPanel.h"
#include "MXPrintSet.h"
#include "MXRibbonBar.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXViewCommands.h"

#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QWidget>
#include <QWidgetAction>

namespace {

using Row = MXDispatchRow<OfdChildFrame>;

// The application menu's recent documents hand their path along; the
// other commands take nothing.
const char kRecentFile[] = "ribbon_start_action_recentFile";
// The signature is matched as text, parentheses included, so a control that reports
// "clicked(bool)" would not match a row holding this.
const char kClicked[] = "clicked()";

} // namespace

// The order of the steps matters: setting() reads m_frame, so the initialiser list fills it first,
// and buildDock() hands getView() to the navigation panel, so setView() has to come before it.
OfdChildFrame::OfdChildFrame(MXFrame *frame, bool myCloudFile)
    : MXFixedChildFrame(frame, myCloudFile)
    , m_frame(frame)
{
    // The view follows the central widget's size (the base's event filter).
    auto *central = new QWidget(this);
    setCentralWidget(central);
    central->installEventFilter(this);
    // The view is a child of the central widget and is destroyed with it; the window itself only
    // keeps a pointer through setView().
    auto *view = new MXFixedDocViewScene(frame, central);
    view->applySetting(setting());
    setView(view);

    buildMenus();
    buildDock();
    makeOpeningCheck();
    connect(view, &MXDocViewScene::rightAnnotMenu, this, &OfdChildFrame::onRightAnnotMenu);
    // A finished annotation or seal ends its tool: both signals run the same slot as the ribbon's
    // move button, so the next drag does not draw again.
    connect(view, &MXDocViewScene::annotFinished, this, &OfdChildFrame::onMoveaction);
    connect(view, &MXDocViewScene::SignFinished, this, &OfdChildFrame::onMoveaction);
    // currentPageChanged is overloaded, so the int form has to be picked explicitly for the
    // connection to compile.
    connect(view, QOverload<int>::of(&MXDocViewScene::currentPageChanged), this,
        &OfdChildFrame::updatePageBtn);
    connect(view, &MXDocViewScene::rightContextMenu, this, &OfdChildFrame::onRightContextMenu);
    connect(view, &MXDocViewScene::fullScreenRead, this, &OfdChildFrame::onFullScreenRead);
    connect(view, &MXDocViewScene::addLinkAnnot, this, &OfdChildFrame::onAddLinkAnnot);
    connect(view, &MXDocViewScene::rightSignMenu, this, &OfdChildFrame::onRightSignMenu);
    // A window can exist without a frame; it then works alone and its seal notifications go
    // nowhere.
    if (m_frame) {
        connect(this, &MXFixedChildFrame::OnAddSignature, m_frame, &MXFrame::OnAddSignature);
        connect(this, &MXFixedChildFrame::OnDelSignature, m_frame, &MXFrame::OnDelSignature);
        connect(this, &MXFixedChildFrame::OnModSignature, m_frame, &MXFrame::OnModSignature);
    }
    makeShortcuts();
}

// The body runs before the base class and Qt's child clean-up, so getDoc() and the panel can still
// be used here.
OfdChildFrame::~OfdChildFrame()
{
    // The style record belongs to the pop-up, which goes with this window;
    // the document may outlive it in the registry for a moment.
    if (MXDocument *doc = getDoc()) {
        // The annotation manager holds a pointer to the style record, and would keep it after the
        // pop-up is gone unless it is reset here.
        if (MXDocAnnotManager *annots = doc->getAnnotManager())
            annots->setAnnotationArg(nullptr);
    }
    // A panel no pop-up has taken yet is still the window's.
    if (!m_annotMenu)
        delete m_annotPanel;
}

// Null without a frame, so each caller brings its own default: a grey separator, navigator value
// -2, navigation allowed, and 0 for the full-screen option.
MXSetting *OfdChildFrame::setting() const
{
    return m_frame ? m_frame->getSetting() : nullptr;
}

// The panel has to exist from construction on, because annotMenu() sizes and embeds it without a
// check and annotPanel() hands it out before any pop-up was shown.
void OfdChildFrame::buildMenus()
{
    // Only the style record now: the pop-up menus are built on their first
    // showing, which most windows never see.
    m_annotPanel = new MXAnnotPanel(m_frame);
}

// Creates the pop-up once and returns the same menu afterwards. A non-null m_annotMenu also tells
// the destructor that the panel has an owner, so the pointer must not be set without handing the
// panel over.
QMenu *OfdChildFrame::annotMenu()
{
    if (m_annotMenu)
        return m_annotMenu;
    m_annotMenu = new QMenu(this);
    auto *holder = new QWidgetAction(m_annotMenu);
    // The menu takes its size from the embedded widget, so the panel gets a fixed size before it
    // goes in.
    m_annotPanel->setFixedSize(MXUtil_scalePixel(190), MXUtil_scalePixel(110));
    // From here the holder owns the panel.
    holder->setDefaultWidget(m_annotPanel);
    // The action is a child of the menu and the menu a child of the window, so the panel handed to
    // the action is deleted along that chain.
    m_annotMenu->addAction(holder);
    return m_annotMenu;
}

// Built once, at the first right click on an annotation. The delete action carries no position;
// its slot takes the place from m_annotPage and m_annotPos, which rememberRightClick() sets before
// the menu opens.
QMenu *OfdChildFrame::annotContextMenu()
{
    if (m_annotContextMenu)
        return m_annotContextMenu;
    m_annotContextMenu = new QMenu(this);
    QAction *remove = m_annotContextMenu->addAction(tr("删除批注"));
    remove->setData(1);
    connect(remove, &QAction::triggered, this, &OfdChildFrame::onDelAnnotMenuEvent);
    m_annotContextMenu->setStyleSheet(mxContextMenuStyle(30));
    return m_annotContextMenu;
}

// Puts the navigation panel at the left edge, where it can be neither moved, floated nor closed by
// a title bar button, and sets its first state from the settings.
void OfdChildFrame::buildDock()
{
    const MXSetting *settings = setting();
    const QString background = settings ? settings->DefaultpPageBG : QStringLiteral("#a0a0a0");
    // The line between dock and page view takes the page background colour, so that it blends in
    // with the area around the pages.
    setStyleSheet(QStringLiteral("QMainWindow::separator{ background:%1; width:3px; }").arg(background));

    m_navi = new MXNaviPanel(getView(), tr("导航"), this);
    m_navi->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_navi->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, m_navi);
    setNaviPanel(m_navi);
    // -1 stands for a closed panel and any other value leaves it open. With navigatorView at -1
    // m_naviOpen becomes false; without settings the -2 makes it true.
    const int navigator = settings ? settings->navigatorView : -2;
    m_navi->setDefaultNavi(navigator);
    m_naviOpen = navigator != -1;
    // A panel without a single view has nothing to show.
    if (!m_navi->hasViews())
        m_navi->setVisible(false);
    // Both signals run the same toggle, which flips m_naviOpen without asking which one came. They
    // are connected after the initial set-up, so that a signal sent during it cannot reverse the
    // flag just set.
    connect(m_navi, &MXNaviPanel::closePanel, this, &OfdChildFrame::triggeredNaviPanel);
    connect(m_navi, &MXNaviPanel::openPanel, this, &OfdChildFrame::triggeredNaviPanel);
}

// Ties key sequences to the slots that also serve the ribbon and the menus, so a key and its
// button behave alike. A new shortcut needs one more row, naming a slot without parameters.
void OfdChildFrame::makeShortcuts()
{
    const struct {
        QKeySequence keys;
        void (OfdChildFrame::*run)();
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL + Qt::Key_F), &OfdChildFrame::triggeredTextFind},
        {QKeySequence(Qt::CTRL + Qt::Key_O), &OfdChildFrame::on_appmenu_openmenu_local_clicked},
        {QKeySequence(Qt::CTRL + Qt::Key_S), &OfdChildFrame::on_appmenu_save_clicked},
        {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S), &OfdChildFrame::on_appmenu_saveas_clicked},
        {QKeySequence(Qt::CTRL + Qt::Key_Tab), &OfdChildFrame::on_change_item_index},
        {QKeySequence(Qt::Key_F1), &OfdChildFrame::on_appmenu_helpmenu_manual_clicked},
        {QKeySequence(Qt::CTRL + Qt::Key_P), &OfdChildFrame::on_appmenu_print_clicked},
    };
    for (const auto &entry : shortcuts) {
        auto *shortcut = new QShortcut(entry.keys, this);
        // The keys work wherever the focus is inside the active window, not only on the widget
        // that owns the shortcut.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, entry.run);
    }
}

MXFrame *OfdChildFrame::frame() const
{
    return m_frame;
}

// Null when no view is set or when the view is of another class, so the result needs a check
// before use.
MXFixedDocViewScene *OfdChildFrame::docView() const
{
    return qobject_cast<MXFixedDocViewScene *>(getView());
}

MXNaviPanel *OfdChildFrame::naviPanel() const
{
    return m_navi;
}

// The window or its pop-up owns the panel; callers borrow the pointer and must not delete it.
MXAnnotPanel *OfdChildFrame::annotPanel() const
{
    return m_annotPanel;
}

// The state asked for, not what is on screen: it can be true while the dock is hidden because the
// panel has no views.
bool OfdChildFrame::isNaviOpen() const
{
    return m_naviOpen;
}

// Builds the ribbon from its XML resource and puts it at the top of the window. A second call
// returns at once when a bar is already there, so controls are not created or connected twice.
void OfdChildFrame::loadRibbonBar()
{
    MXFRAME_INFO("OfdChildFrame::loadRibbonBar", QStringLiteral("OfdChildFrame::loadRibbonBar"));
    if (ribbonBar())
        return;
    m_loader = new FixedFrameUILoad(m_frame, this);
    m_loader->loadRibbonXml(
        MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofd.xml")));
    MXRibbonBar *bar = m_loader->bar();
    // Without a bar nothing below can run; the window then stays without a ribbon and no control
    // events arrive.
    if (!bar)
        return;
    // The base class and the m_ribbon helper each keep the bar, and both have to be given the same
    // one.
    setRibbonBar(bar);
    m_ribbon.setBar(bar);
    bar->setParent(this);
    // Without a theme the bar keeps the height it has by itself.
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    // Connected after loading, so signals the controls send while they are being created do not
    // run commands.
    connect(m_loader, &UILoad::controlSignal, this, &OfdChildFrame::onRibbonControlEvent);
    // The colour button's picture is drawn on the widget: a tab built
    // late gets it then.
    connect(bar, &MXRibbonBar::pageBuilt, this, [this]() { updateAnnotColorSettingBtn(); });
    // A download may take a while: nothing that needs the document works
    // before it is set up.
    voteDocumentControls(false);
}

// --- Navigation dock ------------------------------------------------------------------

void OfdChildFrame::showNaviPanel(bool open)
{
    MXFRAME_INFO("OfdChildFrame::showNaviPanel",
        QStringLiteral("OfdChildFrame::showNaviPanel: %1").arg(open ? 1 : 0));
    if (!m_navi)
        return;
    // The wish is stored even if the dock may not be shown, so isNaviOpen() and the next toggle
    // start from it.
    m_naviOpen = open;
    const MXSetting *settings = setting();
    const bool allowed = !settings || settings->w_navigator;
    // Two separate switches: the dock shows when the settings allow it and it has views, while
    // open only decides about the panel inside. With open false, navigation allowed and views
    // present, the dock stays visible with its panel closed.
    m_navi->setVisible(allowed && m_navi->hasViews());
    m_navi->setPanelVisible(open);
    // The ribbon button shows the open state as its check mark, but is enabled by the setting
    // alone, so a closed panel can be opened again from it.
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), open, QString());
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("enabled_if"), allowed,
        QStringLiteral("enabled"));
}

void OfdChildFrame::triggeredNaviPanel()
{
    if (!m_navi)
        return;
    // The new state is the opposite of the stored one, whatever the panel shows, so other code
    // that opens or closes the panel has to keep m_naviOpen in step.
    m_naviOpen = !m_naviOpen;
    updateControlProp(
        QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_naviOpen, QString());
    // A dock hidden earlier has to be shown first, or opening the panel inside it would change
    // nothing on screen.
    if (!m_navi->isVisible() && m_navi->hasViews())
        m_navi->setVisible(true);
    m_navi->setPanelVisible(m_naviOpen);
}

void OfdChildFrame::FullSize()
{
    MXFRAME_INFO("OfdChildFrame::FullSize", QStringLiteral("OfdChildFrame::FullSize"));
    MXDocViewScene *view = getView();
    const MXSetting *settings = setting();
    // switchFullScreenRead() goes both ways, so the check on the current state makes this a
    // one-way command: a second call does nothing instead of leaving full screen.
    if (view && !view->isFullScreenRead())
        switchFullScreenRead(settings ? settings->IsFullScreenInOther : 0);
}

// The counterpart of FullSize(): it makes the same switch call, but only while the view is in
// full-screen reading.
void OfdChildFrame::SmallSize()
{
    MXFRAME_INFO("OfdChildFrame::SmallSize", QStringLiteral("OfdChildFrame::SmallSize"));
    MXDocViewScene *view = getView();
    const MXSetting *settings = setting();
    if (view && view->isFullScreenRead())
        switchFullScreenRead(settings ? settings->IsFullScreenInOther : 0);
}

// --- Annotation context menu ---------------------------------------------------------

bool OfdChildFrame::rememberRightClick(QPoint pos)
{
    MXDocViewScene *view = getView();
    if (!view)
        return false;
    // The signal brings a position on the whole screen, while the page lookup works in the view's
    // own coordinates.
    const QPoint at = view->mapFromGlobal(pos);
    m_annotPage = view->getPageNoByPos(at);
    // Pages count from 1, so a smaller number means the click fell between or beside the pages.
    // m_annotPage is already overwritten then, but the caller opens no menu.
    if (m_annotPage < 1)
        return false;
    // Where on the page, kept in page coordinates: the view may scroll
    // while the menu is open.
    const QRect area = view->getPageArea(m_annotPage);
    // Adding the scroll offset gives the place in the whole scrolled content, and subtracting the
    // page's corner the place on the page. Scrolled down 500, clicked at 120, with the page
    // starting at 400: 500 + 120 - 400 = 220.
    const QPointF inPage(view->horizontalScrollBar()->value() + at.x() - area.left(),
        view->verticalScrollBar()->value() + at.y() - area.top());
    // Converted from the shown page to the physical page, the form in which deleteAnnot() receives
    // the position.
    m_annotPos = view->viewPagePosTophysicalPagePos(m_annotPage, inPage);
    return true;
}

void OfdChildFrame::onRightAnnotMenu(QPoint pos)
{
    // exec() blocks until the menu closes and the delete slot runs from inside it, so the place
    // has to be remembered before the menu opens.
    if (rememberRightClick(pos))
        annotContextMenu()->exec(pos);
}

// Deletes the annotation at the remembered place. Document and view are fetched again, since they
// are not kept from the right click, and nothing happens if either is absent.
void OfdChildFrame::onDelAnnotMenuEvent()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (!annots || !view)
        return;
    // The selection is dropped only after a successful delete, so the view does not go on marking
    // an annotation that no longer exists; a failed delete leaves the selection alone.
    if (annots->deleteAnnot(m_annotPos, m_annotPage))
        view->unSelectedAnnot();
    view->updateView(m_annotPage);
}

// --- Commands -----------------------------------------------------------------------

void OfdChildFrame::onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values)
{
    if (!obj)
        return;
    // Each row lists up to two control names and up to two signatures, then either a slot without
    // parameters, or nullptr followed by a slot taking an int and the number for it. A click on
    // "page_button_shiying" thus runs triggeredShowRate(3), the same as its twin
    // "ribbon_button_shiying". The table is static and is built once, at the first event from a
    // non-null control, for all windows.
    static const Row table[] = {
        {{"ribbon_button_yidong", nullptr}, {kClicked, nullptr}, &OfdChildFrame::onMoveaction},
        {{"ribbon_button_xuanze", nullptr}, {kClicked, nullptr}, &OfdChildFrame::onSelectaction},
        {{"ribbon_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr,
            &OfdChildFrame::onZoomBox, 0},
        {{"page_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr,
            &OfdChildFrame::onZoomBox, 1},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {kClicked, nullptr},
            &OfdChildFrame::onScaleDown},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {kClicked, nullptr},
            &OfdChildFrame::onScaleUp},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredShowRate, 2},
        {{"ribbon_button_shiying", "page_button_shiying"}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredShowRate, 3},
        {{"ribbon_button_yegao", "page_button_yegao"}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredShowRate, 4},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredShowRate, 5},
        {{"ribbon_button_diyiye", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredHeadPage},
        {{"ribbon_button_shangyiye", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredFrontPage},
        {{"ribbon_button_xiayiye", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredNextPage},
        {{"ribbon_button_zuihouyiye", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredTailPage},
        {{"ribbon_button_goto", nullptr}, {"editingFinished()", nullptr}, &OfdChildFrame::onGotoAction},
        {{"page_button_dylx", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredShowMode, 0},
        {{"page_button_dy", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredShowMode, 1},
        {{"page_button_sylx", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredShowMode, 2},
        {{"page_button_sy", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredShowMode, 3},
        {{"page_button_ssz", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredRightTurn},
        {{"page_button_ni", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredLeftTurn},
        // Watermarks and anti-counterfeit marks.
        {{"page_button_watermark", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::triggeredWatermarkDialog},
        {{"page_button_watermark_mng", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::triggeredWatermarkMngDialog},
        {{"handle_button_antifake", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::triggeredAntiFakeDialog},
        // The annotation tools and the style pop-up.
        {{"annot_button_line", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 1},
        {{"annot_button_range", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 2},
        {{"annot_button_pen", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 3},
        {{"annot_button_setting_line", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 4},
        {{"annot_button_setting_color", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 5},
        {{"annot_button_free_text", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 6},
        {{"annot_button_high_light", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 7},
        {{"annot_button_under_line", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 8},
        {{"annot_button_squiggly_line", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 9},
        {{"annot_button_strikeout_line", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 10},
        {{"annot_button_circle", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 11},
        {{"annot_button_note_box", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 12},
        {{"annot_button_arrow", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 13},
        {{"annot_button_polygon", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 14},
        {{"annot_button_polyline", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 15},
        {{"annot_button_handwriting", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 16},
        {{"annot_button_print_mask", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 17},
        {{"annot_button_display_mask", nullptr}, {kClicked, nullptr}, nullptr,
            &OfdChildFrame::triggeredAnnotPanel, 18},
        {{"annot_button_cloud", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 19},
        {{"ribbon_button_fullscreen", nullptr}, {kClicked, nullptr}, &OfdChildFrame::onFullScreenRead},
        {{"ribbon_button_dhck", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredNaviPanel},
        {{"ribbon_button_textfind", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredTextFind},
        // The quick access bar and the application menu.
        {{"quick_access_open", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_openmenu_local_clicked},
        {{"quick_access_save", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_save_clicked},
        {{"quick_access_saveas", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_saveas_clicked},
        {{"ribbon_start_popup_open_openlocal", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_openmenu_local_clicked},
        {{"ribbon_start_action_save", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_save_clicked},
        {{"ribbon_start_action_saveAs", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_saveas_clicked},
        {{"ribbon_start_action_export", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_export_clicked},
        {{"ribbon_start_popup_help_about", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_about_clicked},
        {{"ribbon_start_popup_help_manual", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_helpmenu_manual_clicked},
        {{"ribbon_start_popup_help_thanks", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_thanks_clicked},
        {{"ribbon_start_action_exit", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_exit_clicked},
        {{"ribbon_start_action_close", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_close_clicked},
        {{"modify_button_OFD2PDF", nullptr}, {kClicked, nullptr}, &OfdChildFrame::onTriggeredOFD2PDF},
        {{"ribbon_start_action_print", "quick_access_print"}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_print_clicked},
        {{"ribbon_start_action_property", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_docproperty_clicked},
        {{"annot_button_link", nullptr}, {kClicked, nullptr}, nullptr, &OfdChildFrame::triggeredAnnotPanel, 20},
        // Seals and their verification; the settings.
        {{"stamp_button_sign", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredSignStamp},
        {{"stamp_button_cross_page_sign", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredCrossSignStamp},
        {{"stamp_button_batch_verify", nullptr}, {kClicked, nullptr}, &OfdChildFrame::triggeredBatchVerify},
        {{"ribbon_start_action_setting", nullptr}, {kClicked, nullptr}, &OfdChildFrame::on_appmenu_setting_clicked},
        // Account and cloud.
        {{"ribbon_start_popup_open_openremote", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_openmenu_remote_clicked},
        // Online update.
        {{"ribbon_start_popup_help_update", nullptr}, {kClicked, nullptr},
            &OfdChildFrame::on_appmenu_update_clicked},
    };
    const QString name = obj->objectName();
    // Handled ahead of the table because its rows have no place for the values that come with an
    // event. The name is finished here even when the signature or the value does not fit.
    if (name == QLatin1String(kRecentFile)) {
        // The path arrives as an untyped pointer to a QString, so the sender must put exactly that
        // first in the list. An empty list or a null entry is ignored, and the slot receives its
        // own copy of the text.
        if (eventName == QLatin1String("clicked()") && !values.isEmpty() && values.first())
            on_appmenu_historyfile_clicked(*static_cast<QString *>(values.first()));
        return;
    }
    // A control whose name and signature match no row is passed over, so a new ribbon button needs
    // its row above before it does anything.
    mxDispatch(this, table, name, eventName);
}

// Ctrl+P, the application menu and the quick access button all end here, so a change to printing
// from this window applies to each of them.
void OfdChildFrame::on_appmenu_print_clicked()
{
    MXPrintSet::printFromWindow(m_frame, this);
}

void OfdChildFrame::onAddLinkAnnot(QVector<QPoint> points, int page)
{
    // The area and page go on as the view reported them; creating the link is left to the dialog.
    MXLinkAnnotDialog::run(m_frame, points, page);
}
