// The designer window's ribbon: loading its description, dispatching the
// controls' signals to the commands, zoom, and the control states.

#include "TemplateDesignChildFrame.h"

#include "MXFieldListPanel.h"
#include "MXFieldPropertyPanel.h"
#include "TemplateDesignScene.h"

#include "MXDocument.h"
#include "MXGlobalManager.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXViewCommands.h"
#include "UILoad.h"

#include <QAction>
#include <QComboBox>
#include <QRegExpValidator>
#include <QUndoStack>

#include <cmath>

namespace {

using Row = MXDispatchRow<TemplateDesignChildFrame>;

// Matched as text against the signal name the loader passes on, so it has to keep the form of Qt's
// signature, parentheses included. The same goes for the signatures spelled out in the dispatch
// table.
const char kClicked[] = "clicked()";

// The tool buttons and the canvas tool each stands for.
const struct {
    const char *id;
    // Compared with the canvas's tool() in updateMouseBtn, so it must equal the number the
    // button's row in the dispatch table ends up setting. A button changed in one table needs the
    // same change in the other.
    int tool;
} kToolButtons[] = {
    {"ribbon_button_yidong", 0},     {"ribbon_button_xuanze", 3},     {"ribbon_button_textfield", 11},
    {"ribbon_button_numfield", 12},  {"ribbon_button_datefield", 13}, {"ribbon_button_imgfield", 14},
    {"ribbon_button_sealfield", 15}, {"ribbon_button_ofdfield", 16},  {"ribbon_button_qrcodefield", 17},
    {"ribbon_button_checkbox", 18},
};

// The order counts: onZoomBox picks a box by the index its dispatch row carries, 0 for the first
// and 1 for the second. updateZoom writes the scale into both, so the two boxes stay in step.
const char *const kZoomBoxes[] = {"ribbon_button_bili", "page_button_bili"};

// Quick-access buttons by their place in the description.
enum QuickAccess { QuickOpen = 0, QuickSave = 1, QuickUndo = 2, QuickRedo = 3 };

} // namespace

void TemplateDesignChildFrame::loadRibbonBar()
{
    // A window loads its ribbon once. A second pass would add another bar and connect the control
    // signals again.
    if (ribbonBar())
        return;
    m_loader = new UILoad(this);
    m_loader->loadRibbonXml(MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofddesigner.xml")));
    MXRibbonBar *bar = m_loader->bar();
    // ribbonBar() stays null in this case, which is why the zoom and quick-access methods below
    // test it before use.
    if (!bar)
        return;
    setRibbonBar(bar);
    bar->setParent(this);
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(m_loader, &UILoad::controlSignal, this, &TemplateDesignChildFrame::onRibbonControlEvent);
    // Sets the bits for tools, save and zoom together, so the new controls get their first states
    // in one pass. With no document open the call stops after the controls that depend on one.
    updateRibbons(0xffff);
}

void TemplateDesignChildFrame::onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values)
{
    // The signal's arguments are not read. A handler that needs a value asks the control itself,
    // as onScaleChange does with the text of the zoom box.
    Q_UNUSED(values)
    if (!obj)
        return;
    using W = TemplateDesignChildFrame;
    // A row holds up to two object names, up to two signatures, and then either a method without
    // argument or a null followed by a method taking an int and the int to pass. The table is
    // shared by all designer windows, so it may hold nothing that belongs to one of them; the
    // window is passed at dispatch.
    static const Row table[] = {
        {{"ribbon_button_yidong", nullptr}, {kClicked, nullptr}, &W::onMoveTool},
        {{"ribbon_button_xuanze", nullptr}, {kClicked, nullptr}, &W::onSelectTool},
        {{"ribbon_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr, &W::onZoomBox, 0},
        {{"page_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr, &W::onZoomBox, 1},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {kClicked, nullptr}, &W::onScaleDown},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {kClicked, nullptr}, &W::onScaleUp},
        {{"ribbon_button_open", "quick_access_open"}, {kClicked, nullptr}, &W::onOpenaction},
        {{"ribbon_button_fromImg", nullptr}, {kClicked, nullptr}, &W::onFromImgaction},
        {{"ribbon_button_fromFile", nullptr}, {kClicked, nullptr}, &W::onFromFileaction},
        {{"ribbon_button_preview", nullptr}, {kClicked, nullptr}, &W::onPreviewaction},
        // The placement tools: the canvas places a field of type tool - 11.
        {{"ribbon_button_textfield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 11},
        {{"ribbon_button_numfield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 12},
        {{"ribbon_button_datefield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 13},
        {{"ribbon_button_imgfield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 14},
        {{"ribbon_button_sealfield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 15},
        {{"ribbon_button_ofdfield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 16},
        {{"ribbon_button_qrcodefield", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 17},
        {{"ribbon_button_checkbox", nullptr}, {kClicked, nullptr}, nullptr, &W::onMouseBtnaction, 18},
        // Alignment: the codes are Qt's alignment flags.
        {{"ribbon_button_alignleft", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 1},
        {{"ribbon_button_alignright", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 2},
        {{"ribbon_button_alignhcenter", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 4},
        {{"ribbon_button_aligntop", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 32},
        {{"ribbon_button_alignbottom", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 64},
        {{"ribbon_button_alignvcenter", nullptr}, {kClicked, nullptr}, nullptr, &W::onAlignaction, 128},
        {{"quick_access_save", nullptr}, {kClicked, nullptr}, &W::onQuickSave},
        {{"quick_access_undo", nullptr}, {kClicked, nullptr}, &W::onUndo},
        {{"quick_access_redo", nullptr}, {kClicked, nullptr}, &W::onRedo},
        {{"ribbon_button_copy", nullptr}, {kClicked, nullptr}, &W::onCopyAction},
        {{"ribbon_button_format", nullptr}, {kClicked, nullptr}, &W::onFormatAction},
        {{"ribbon_button_ruler", nullptr}, {kClicked, nullptr}, &W::onRulerAction},
        {{"ribbon_button_unite", nullptr}, {kClicked, nullptr}, &W::onUniteAction},
        {{"ribbon_button_unite_cancel", nullptr}, {kClicked, nullptr}, &W::onUniteCancelAction},
    };
    mxDispatch(this, table, obj->objectName(), eventName);
}

void TemplateDesignChildFrame::onMoveTool()
{
    // The tool is set first because updateMouseBtn reads it back from the canvas to decide which
    // button shows as checked.
    m_canvas->setTool(TemplateDesignScene::MoveTool);
    updateMouseBtn();
}

void TemplateDesignChildFrame::onSelectTool()
{
    m_canvas->setTool(TemplateDesignScene::SelectTool);
    updateMouseBtn();
}

void TemplateDesignChildFrame::onMouseBtnaction(int type)
{
    // The rows pass 11 to 18 here. The buttons are then marked from the canvas's own tool, not
    // from type, since setTool may settle on another one: it turns 1 and 2 into the move tool.
    m_canvas->setTool(type);
    updateMouseBtn();
}

void TemplateDesignChildFrame::onFormatAction()
{
    m_canvas->setTool(TemplateDesignScene::FormatPainterTool);
}

void TemplateDesignChildFrame::onAlignaction(int algin)
{
    m_canvas->alignSelection(algin);
}

void TemplateDesignChildFrame::onCopyAction()
{
    m_canvas->duplicateSelection();
}

void TemplateDesignChildFrame::onRulerAction()
{
    m_canvas->toggleRulers();
}

void TemplateDesignChildFrame::onUniteAction()
{
    m_canvas->groupSelection();
}

void TemplateDesignChildFrame::onUniteCancelAction()
{
    m_canvas->ungroupSelection();
}

void TemplateDesignChildFrame::onQuickSave()
{
    save();
}

void TemplateDesignChildFrame::onUndo()
{
    m_undoAction->trigger();
}

void TemplateDesignChildFrame::onRedo()
{
    m_redoAction->trigger();
}

// --- Zoom -------------------------------------------------------------------------

void TemplateDesignChildFrame::onScaleUp()
{
    if (!getDoc())
        return;
    MXViewCommands::scaleUp(m_canvas, getDoc());
    updateZoom();
}

void TemplateDesignChildFrame::onScaleDown()
{
    if (!getDoc())
        return;
    MXViewCommands::scaleDown(m_canvas, getDoc());
    updateZoom();
}

void TemplateDesignChildFrame::onZoomBox(int which)
{
    // Anything but 1 falls to the first box, so the index cannot leave the array.
    onScaleChange(QLatin1String(kZoomBoxes[which == 1 ? 1 : 0]));
}

void TemplateDesignChildFrame::onScaleChange(QString objName)
{
    MXRibbonBar *bar = ribbonBar();
    auto *control = bar ? bar->control(objName) : nullptr;
    auto *combo = control ? qobject_cast<QComboBox *>(control->contentWidget()) : nullptr;
    if (!combo)
        return;
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    // The box speaks in percent and the document in factors: 150 percent is compared and set as
    // 1.5.
    const float percent = MXViewCommands::percentFromText(text);
    if (MXDocument *doc = getDoc()) {
        // One entry can raise both signals of the box. The second then finds the scale already in
        // place and does nothing. The tolerance of 0.001 is a tenth of a percent point and absorbs
        // float rounding.
        if (std::fabs(percent / 100.0f - doc->getScale()) > 0.001f) {
            m_canvas->changeZoomMode(4);
            doc->setScale(percent / 100.0f);
            updateZoom();
        }
    }
    // Written even when the scale stood, so an entry typed in another form still ends up in the
    // form percentText gives.
    combo->setEditText(MXViewCommands::percentText(percent));
}

void TemplateDesignChildFrame::updateZoom()
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    const float scale = doc->getScale();
    if (MXRibbonBar *bar = ribbonBar()) {
        for (const char *name : kZoomBoxes) {
            auto *control = bar->control(QLatin1String(name));
            auto *combo = control ? qobject_cast<QComboBox *>(control->contentWidget()) : nullptr;
            if (!combo)
                continue;
            // Set on the first pass that finds the box without one. The box is its parent and
            // deletes it.
            if (!combo->validator())
                combo->setValidator(new QRegExpValidator(QRegExp(MXViewCommands::zoomPattern()), combo));
            // QComboBox::setEditText raises neither editingFinished() nor
            // currentIndexChanged(int), so this does not come back through onZoomBox. A scale of
            // 0.75 is shown as 75 percent.
            combo->setEditText(MXViewCommands::percentText(scale * 100.0f));
        }
    }
    const QString range = QStringLiteral("enabled_range");
    const QString enabled = QStringLiteral("enabled");
    // Each zoom button goes off at its end of the range, 0.1 (10 percent) for smaller and 64 (6400
    // percent) for larger. At 0.1 the difference is 0 and the smaller button is disabled; at 0.25
    // it is 0.15 and both are enabled.
    updateControlProp(QStringLiteral("ribbon_button_bilijian"), range, std::fabs(scale - 0.1f) > 0.001f, enabled);
    updateControlProp(QStringLiteral("ribbon_button_bilijia"), range, std::fabs(scale - 64.0f) > 0.001f, enabled);
}

// --- Control states ---------------------------------------------------------------

void TemplateDesignChildFrame::setQuickAccessEnabled(int index, bool enabled)
{
    // The index is the button's place in the ribbon description, as listed in QuickAccess.
    // Reordering the buttons there means changing the enum too.
    MXRibbonBar *bar = ribbonBar();
    if (MXRibbonQuickAccessBar *quick = bar ? bar->getQuickAccessBar() : nullptr)
        quick->setActionEnabled(index, enabled);
}

void TemplateDesignChildFrame::updateRibbons(int mask)
{
    // The docks refresh whatever the mask says and before the document test, so they also follow
    // when there is no document. Either may not exist yet.
    if (m_fieldProperty)
        m_fieldProperty->OnUpdateContent();
    if (m_fieldList)
        m_fieldList->OnUpdateContent();
    const bool open = getDoc() != nullptr;
    // Some of these get a further state under another reason: the zoom buttons from updateZoom,
    // and copy, format and the two unite buttons from updateMouseBtn.
    static const char *const documentControls[] = {
        "ribbon_button_yidong", "ribbon_button_xuanze",  "ribbon_button_bilijian", "ribbon_button_bili",
        "ribbon_button_bilijia", "ribbon_button_preview", "ribbon_button_copy",     "ribbon_button_format",
        "ribbon_button_ruler",  "ribbon_button_unite",   "ribbon_button_unite_cancel",
    };
    for (const char *id : documentControls)
        updateControlProp(QLatin1String(id), QStringLiteral("enabled_opendoc"), open, QStringLiteral("enabled"));
    setQuickAccessEnabled(QuickSave, open);
    setQuickAccessEnabled(QuickUndo, open && m_undoStack->canUndo());
    setQuickAccessEnabled(QuickRedo, open && m_undoStack->canRedo());
    if (!open)
        return;
    // The mask limits the work to what changed. The canvas passes 1 after a selection or a
    // removal, which reaches updateMouseBtn but neither the zoom nor the save part.
    if (mask & RibbonMouseTools)
        updateMouseBtn();
    if (mask & RibbonZoom)
        updateZoom();
    if (mask & RibbonSave)
        updateSaveAction();
}

void TemplateDesignChildFrame::updateMouseBtn()
{
    const int tool = m_canvas->tool();
    for (const auto &button : kToolButtons) {
        // Checkable goes before checked, since a Qt button ignores a checked state while it is not
        // checkable.
        updateControlProp(QLatin1String(button.id), QStringLiteral("checkable"), true, QString());
        // The tools in the table differ, so at most one button is checked: tool 12 checks
        // ribbon_button_numfield and clears the rest.
        updateControlProp(QLatin1String(button.id), QStringLiteral("checked"), tool == button.tool, QString());
    }
    // A selected group counts as one item, whatever it holds. Two selected fields enable copy and
    // unite but not format; one selected group enables copy, format and unite_cancel but not
    // unite.
    const int selected = m_canvas->selection().size();
    const QString reason = QStringLiteral("enabled_selected");
    const QString enabled = QStringLiteral("enabled");
    updateControlProp(QStringLiteral("ribbon_button_copy"), reason, selected >= 1, enabled);
    updateControlProp(QStringLiteral("ribbon_button_format"), reason, selected == 1, enabled);
    updateControlProp(QStringLiteral("ribbon_button_unite"), reason, selected >= 2, enabled);
    updateControlProp(QStringLiteral("ribbon_button_unite_cancel"), reason, m_canvas->isSingleGroupSelected(),
                      enabled);
}

void TemplateDesignChildFrame::updateSaveAction()
{
    // Needs both the right to save and a changed document, a narrower test than the open document
    // updateRibbons starts from.
    setQuickAccessEnabled(QuickSave, SaveRight() && getDocChanged());
}

void TemplateDesignChildFrame::onCanUndoChanged(bool)
{
    // The stack is asked again instead of using the signal's argument, so the button also stays
    // off while no document is open.
    setQuickAccessEnabled(QuickUndo, getDoc() && m_undoStack->canUndo());
}

void TemplateDesignChildFrame::onCanRedoChanged(bool)
{
    // QUndoStack drops the undone commands when a new one is pushed, so this can follow an
    // ordinary edit as well as an undo or redo.
    setQuickAccessEnabled(QuickRedo, getDoc() && m_undoStack->canRedo());
}
