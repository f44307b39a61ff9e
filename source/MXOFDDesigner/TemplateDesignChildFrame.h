// The template designer's document window: one tab of the main window in
// which one OFD document is edited as a template.  Its page view is the
// design canvas; the field list docks on the left, the selected field's
// property sheet on the right; the canvas and the sheets push their undo
// commands onto the window's stack.
//
// A window never changes its document: opening or creating a template
// while it shows one asks the plug-in object (openNewFile) to open it in
// a new window.  Saving writes every field into its record of the
// document's form store, then saves the document in place; there is no
// save-as.
//
// Ribbon commands arrive through the loader's controlSignal and are
// dispatched by object name and signal signature (onRibbonControlEvent's
// table); control states go back through updateControlProp under the
// reasons "enabled_opendoc", "enabled_range" and "enabled_selected".
#ifndef TEMPLATEDESIGNCHILDFRAME_H
#define TEMPLATEDESIGNCHILDFRAME_H

#include "MXFixedChildFrame.h"

#include <QList>
#include <QPointer>

class FieldItem;
class MXFieldListPanel;
class MXFieldPropertyPanel;
class MXDocument;
class MXMainWindow;
class QAction;
class QMouseEvent;
class QShortcut;
class QUndoStack;
class TemplateConvertJob;
class TemplateDesignScene;
class UILoad;

class TemplateDesignChildFrame : public MXFixedChildFrame
{
    Q_OBJECT
public:
    explicit TemplateDesignChildFrame(MXMainWindow *mainWindow);
    ~TemplateDesignChildFrame() override;

    // "模板设计器" without a document.
    QString currentFile() override;
    bool close() override;
    bool loadFile(const QString &path) override;
    // Adopts a document opened elsewhere (a download, a test's document).
    bool loadCloudFile(MXDocument *doc) override;
    bool saveFile(const QString &path) override;
    QString currentFileName() override;
    void loadRibbonBar() override;
    // 1 tools and selection, 2 the quick-access save, 4 zoom.
    void updateRibbons(int mask) override;

    TemplateDesignScene *canvas() const { return m_canvas; }
    QUndoStack *undoStack() const { return m_undoStack; }
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    MXFieldListPanel *fieldListPanel() const { return m_fieldList; }
    MXFieldPropertyPanel *fieldPropertyPanel() const { return m_fieldProperty; }
    // Ctrl+O, Ctrl+S, Ctrl+Z, Ctrl+Y.
    QList<QShortcut *> shortcuts() const { return m_shortcuts; }
    void updateSaveAction();

    // Makes target an OFD template from source (a picture, OFD or PDF
    // file) and opens it: here when the window is empty, else through
    // openNewFile.  Refuses, before anything is written, a target that is
    // the source itself or a document some window holds open.  The
    // conversion runs on a worker under a progress window with "停止"; the
    // window stays live and takes no input meanwhile but its closes: this
    // window's tab close icon, the caption's buttons and the window
    // manager's close.  Closing it stops the conversion (nothing written)
    // and nothing is said or opened after.  True when the template was
    // made and handed on.
    bool createTemplate(const QString &source, const QString &target);
    // Opens path as a template (the open command after its file dialog).
    void openTemplate(const QString &path);

signals:
    void openNewFile(QString fileName, bool created);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values);
    void onMouseBtnaction(int type);
    void onOpenaction();
    void onFromImgaction();
    void onFromFileaction();
    void onPreviewaction();
    void onSaveaction();
    void onAlignaction(int algin);
    void onDocLoadFinished();
    void onDocContentChanged(bool changed);
    void onScaleUp();
    void onScaleDown();
    void onScaleChange(QString objName);
    void updateZoom();
    void onCloseFile(int answer);
    void onCopyAction();
    void onFormatAction();
    void onRulerAction();
    void onUniteAction();
    void onUniteCancelAction();
    void updateMouseBtn();
    void onCanRedoChanged(bool canRedo);
    void onCanUndoChanged(bool canUndo);

private:
    void makeShortcuts();
    // Connects the document just taken and shows it with its fields.
    void takeDocument();
    void makeDocks();
    void onMoveTool();
    void onSelectTool();
    void onZoomBox(int which);
    void onQuickSave();
    void onUndo();
    void onRedo();
    void setQuickAccessEnabled(int index, bool enabled);
    // Whether the registry holds a document whose file is `path` (by its
    // path text or as the same file on disk).
    static bool isOpenDocument(const QString &path);
    static bool isSameFile(const QString &a, const QString &b);
    void showError(const QString &text);

    QUndoStack *m_undoStack = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    TemplateDesignScene *m_canvas = nullptr;
    MXFieldListPanel *m_fieldList = nullptr;
    MXFieldPropertyPanel *m_fieldProperty = nullptr;
    UILoad *m_loader = nullptr;
    QList<QShortcut *> m_shortcuts;
    // The close question while it is up.
    QPointer<QWidget> m_closeQuestion;
    // The template being made from a file while createTemplate waits.
    TemplateConvertJob *m_conversion = nullptr;
    // The window was asked to close while the template was made.
    bool m_closedWhileConverting = false;
    // The user agreed to write this template over the seals it carries
    // (a template made before they were left out): asked once.
    bool m_sealBreakAgreed = false;
};

#endif // TEMPLATEDESIGNCHILDFRAME_H
