// The design canvas of the template designer: a page view over the OFD
// pages of a template with the template's data fields drawn on top.  It
// reads the fields from the document's form store when the document is
// handed to it, places new fields with the placement tools, selects them
// by click or rubber band, lets them move and resize themselves, nudges
// them with the arrow keys, copies one field's format onto another and
// writes every field back before the window saves.
//
// Mouse tools (MXDocViewScene::tool()): 0 move (1 is stored as 0), 3
// select by rubber band, 11 and up place a field of type tool - 11
// (FieldItem::createFieldItem decides which types exist), 19 format
// painter.
//
// The all-fields list is index-parallel to the document's form store: its
// entry i stands for the store's record i.  A record that this build
// cannot read (it does not parse, or its root names a kind the factory
// does not make) keeps a null slot there, so that later indices still
// meet their records; a null slot is never painted, listed or written, so
// its record keeps its bytes.
#ifndef TEMPLATEDESIGNSCENE_H
#define TEMPLATEDESIGNSCENE_H

#include "FieldHost.h"

#include "MXDocViewScene.h"

#include <QLine>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

class FieldItem;
class QDRuler;
class QShortcut;
class QUndoStack;
class TemplateDesignChildFrame;

class TemplateDesignScene : public MXDocViewScene, public FieldHost
{
    Q_OBJECT
public:
    // The mouse tools.
    enum Tool { MoveTool = 0, SelectTool = 3, FirstPlacementTool = 11, LastPlacementTool = 18, FormatPainterTool = 19 };

    TemplateDesignScene(TemplateDesignChildFrame *window, QWidget *parent);
    ~TemplateDesignScene() override;

    TemplateDesignChildFrame *designWindow() const;

    // --- FieldHost ----------------------------------------------------------
    QUndoStack *undoStack() const override;
    bool containsField(FieldItem *field) const override;
    bool isRulerVisible() const override { return m_rulersVisible; }

    // --- MXDocViewScene -------------------------------------------------------
    void setTool(int tool) override;
    // Shows the document, then reads its fields.
    void loadDoc(MXDocument *doc) override;

    // --- Fields and the document's form store -------------------------------
    // Reads every record of the document's form store (form page 1); the
    // document's modified flag and the undo stack are left as they were
    // before (the stack is cleared).
    void loadFields();
    // Writes every field into its record, in order, skipping records whose
    // text would not change (their bytes stay as stored) and inert slots.
    // Stops at the first record the store refuses and answers false.
    // True without a document or store (nothing to write).
    bool saveFields();
    // The record text of a field: root element by type id, the field's
    // attributes, indented by one.  Empty for null or an unknown type.
    static QString fieldRecordText(FieldItem *field);

    // The primitives of adding and deleting (AddCommand, DeleteCommand):
    // each field's record is appended to / removed from the store and the
    // lists follow it.  Nothing without a form store.
    void addFields(const QList<FieldItem *> &fields) override;
    void removeFields(const QList<FieldItem *> &fields) override;
    bool isIdTaken(const FieldItem *field, int id) const override;

    // Every field in store order, with null for records left unread.
    QList<FieldItem *> allFields() const { return m_allFields; }
    int topLevelFieldCount() const { return m_topLevel.size(); }
    FieldItem *topLevelField(int index) const { return m_topLevel.value(index); }
    QList<FieldItem *> topLevelFields() const { return m_topLevel; }
    QList<FieldItem *> selection() const { return m_selection; }
    bool isSingleGroupSelected() const;
    int nextFieldId() const { return m_nextFieldId; }
    bool isLoading() const { return m_loading; }
    // Whether the last loading refused the template's fields (too many,
    // nested too deep, groups in a loop: see TemplateRecords); the pages
    // show, no field is read, and no field can be added, since the store's
    // records would no longer meet the canvas's list.  The message says
    // why, naming the template; empty when the fields were read.
    bool isTemplateRefused() const { return !m_templateRefusal.isEmpty(); }
    QString templateRefusal() const { return m_templateRefusal; }
    // The three shortcuts of the canvas: Delete, Ctrl+C, Ctrl+V.
    QList<QShortcut *> shortcuts() const { return m_shortcuts; }

    // Brackets a change of the lists (nested calls count): the field list
    // resets its rows once, around the outermost change.
    void beginListChange() override;
    void endListChange() override;

    // --- Editing operations (Delete, copy and paste, groups, alignment) -----
    void showContextMenu();
    void pasteFields(const QList<FieldItem *> &sources);
    void duplicateSelection();
    void groupSelection();
    void ungroupSelection();
    void alignSelection(int align);

    // --- Rulers ---------------------------------------------------------------
    // Shows both rulers with their corner and room for them beside the
    // pages, or hides them and gives the room back.
    void toggleRulers();
    QDRuler *horizontalRuler() const { return m_horizontalRuler; }
    QDRuler *verticalRuler() const { return m_verticalRuler; }
    // The guide lines the rulers left (viewport pixels): the vertical one
    // from the top ruler, the horizontal one from the left ruler.
    QLine firstGuideLine() const { return m_guideLine1; }
    QLine secondGuideLine() const { return m_guideLine2; }
    // What a placement tool shows beside the cursor while the rulers are
    // shown: the millimetres of the cursor's place on page 1 across and
    // down, two decimals.  Empty with the rulers hidden, another tool or
    // no document.
    QStringList placementReadOut();

signals:
    // A field was placed or pasted, or a placement tool was left.
    void fieldEditFinished();
    void fieldAdd(FieldItem *item);
    void fieldRemove(FieldItem *item);
    // "ID", "DataRef", "Value", "Checked" or "FixedNode" of the field changed.
    void fieldChanged(FieldItem *item);
    // Around every change of the lists (outermost only).
    void listsAboutToChange();
    void listsChanged();

public slots:
    // The field list's choice: the field becomes the one selected field.
    void selectField(FieldItem *item);

private slots:
    void onPropertyValueChanged(QString propertyName);
    void deleteField();
    void copy();
    void paste();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pressMoveTool(QMouseEvent *event);
    void pressPlacementTool(QMouseEvent *event);
    void pressFormatPainter(QMouseEvent *event);
    void releaseSelectTool(QMouseEvent *event);
    // The field chosen by a press on `field` (a group or one of its members).
    FieldItem *pressedChoice(FieldItem *field) const;
    void clearSelection();
    void showInDocks(FieldItem *field);
    void connectField(FieldItem *field);
    // Links the groups read to their members (once every record is read).
    void linkGroups();
    void paintToolOverlay(QPainter &painter);
    void updateWindowRibbons(int mask);
    // The rulers: built hidden in the canvas's grid, kept over the
    // viewport's edges, repainted when page 1 moves under them.
    void setUpRulers();
    void fitRulersToViewport();
    void followPageFrame();
    void setFirstGuideLine(const QLine &line);
    void setSecondGuideLine(const QLine &line);
    // An editing operation's refusal, under "错误".
    void refuse(const QString &text);
    // The property dock shows no field.
    void clearSheet();

    QPointer<TemplateDesignChildFrame> m_window;
    mutable QUndoStack *m_ownStack = nullptr;
    int m_nextFieldId = 1;
    bool m_loading = false;
    QString m_templateRefusal;
    QPoint m_cursor;
    QPoint m_bandStart;
    QList<FieldItem *> m_allFields;
    QList<FieldItem *> m_topLevel;
    QList<FieldItem *> m_selection;
    QList<FieldItem *> m_copyBuffer;
    QLine m_guideLine1;
    QLine m_guideLine2;
    bool m_rulersVisible = false;
    QDRuler *m_horizontalRuler = nullptr;
    QDRuler *m_verticalRuler = nullptr;
    QWidget *m_rulerCorner = nullptr;
    // Where page 1 lay in the viewport, and its turn, when the rulers were
    // last told: their labels depend on nothing else.
    QRect m_rulerPageFrame;
    int m_rulerPageRotation = 0;
    int m_listChangeDepth = 0;
    QList<QShortcut *> m_shortcuts;
};

#endif // TEMPLATEDESIGNSCENE_H
