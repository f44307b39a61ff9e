// The base of every data field the template designer places on an OFD
// page.  A field is not a widget: the design canvas (a page view that is
// also a FieldHost) owns it, paints it and hands it mouse events in
// viewport coordinates.  The field keeps its boundary in page pixels (a
// page at zoom 1, unturned) and every other property in a value map; its
// property sheet shows them in millimetres and points.
//
// Property changes: setProperty records an undo command while recording
// is on (the canvas switches it on once a field is placed or loaded),
// stores the value and shows it in the sheet.  The sheet's managers report
// only real changes, so a change made outside the sheet (a drag, loading)
// comes back once through the sheet's slots and is announced with
// propertyValueChanged(QString) like an edit: that is how the canvas hears
// of changes it did not make.
#ifndef FIELDITEM_H
#define FIELDITEM_H

#include "FieldUnits.h"
#include "stLayoutRule.h"

#include "MXDocViewScene.h"
#include "QtTreePropertyBrowser.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <initializer_list>

class FieldHost;

class MXDocument;
class QDomDocument;
class QDomElement;
class QMouseEvent;
class QPainter;
class QtAbstractPropertyManager;
class QtBoolPropertyManager;
class QtColorPropertyManager;
class QtDateTimePropertyManager;
class QtDoublePropertyManager;
class QtEnumPropertyManager;
class QtFontPropertyManager;
class QtGroupPropertyManager;
class QtIntPropertyManager;
class QtProperty;
class QtRectFPropertyManager;
class QtRectPropertyManager;
class QtStringPropertyManager;


class FieldItem : public QObject
{
    Q_OBJECT
public:
    // Handle codes: where a resize grabs the field (8: the body).
    enum Handle { TopRight = 0, BottomRight, BottomLeft, TopLeft, MiddleLeft, MiddleRight, TopMiddle, BottomMiddle, Body };

    explicit FieldItem(MXDocViewScene *canvas);
    ~FieldItem() override;

    // --- the three groups of the sheet: property name → QVariant type -----
    virtual QMap<QString, int> basicPropertyTypes() const;
    virtual QMap<QString, int> advancedPropertyTypes() const;
    virtual QMap<QString, int> extendedPropertyTypes() const;

    virtual QVariant property(const QString &name) const;
    virtual void setProperty(const QString &name, const QVariant &value);

    // The record's attributes (the families add theirs before these).
    virtual void toXml(QDomDocument &doc, QDomElement &element);
    virtual void fromXml(QDomElement &element);

    virtual int typeId() const = 0;

    virtual void placeAt(int page, int x, int y);
    virtual int page() const { return m_page; }

    virtual void copyFormat(FieldItem *source);
    virtual bool applyFormatAt(QMouseEvent *event, FieldItem *source);

    virtual void setLayoutRules(const QList<stLayoutRule> &rules);
    virtual QList<stLayoutRule> layoutRules() const { return m_layoutRules; }

    virtual void setDefaultDataName() {}
    virtual void setDefaultTagName() {}

    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isSelected() const { return m_selected; }

    virtual void paint(QPainter *painter);
    // Draws the label with the first layout rule that serves its length;
    // false when no rule does (the caller draws it the default way).
    bool applyLayoutRules(QPainter *painter, const QString &label, const QRectF &content);

    // Each answers whether the field took the event (the canvas stops
    // offering it then).
    virtual bool mousePressEvent(QMouseEvent *event);
    virtual bool mouseMoveEvent(QMouseEvent *event);
    virtual bool mouseReleaseEvent(QMouseEvent *event);
    virtual bool mouseDoubleClickEvent(QMouseEvent *event);

    // --- the factory ---------------------------------------------------------
    // A new field of type `typeId` on `canvas` (its QObject parent), or
    // null for a type this build does not make.
    static FieldItem *createFieldItem(int typeId, MXDocViewScene *canvas);
    static QString fieldTypeName(int typeId);

    void setId(int id) { setProperty(QStringLiteral("ID"), id); }
    void setDefaultDataRef();
    bool isRecording() const { return m_recording; }
    void setRecording(bool on) { m_recording = on; }
    bool isPressed() const { return m_pressed; }
    int handle() const { return m_handle; }
    MXDocViewScene *canvas() const { return m_canvas; }
    // The sheet: a child of the canvas made on the first call (null before
    // the field's sheet is built).
    QtTreePropertyBrowser *propertyBrowser() const;

    // Unit conversions of the canvas's document (zero without one).
    QRectF rectPxToMM(const QRectF &r) const;
    QRectF rectMMToPx(const QRectF &r) const;
    FieldUnits units() const;
    bool boundaryFits(const QRectF &r) const;
    // The field's rectangle in viewport pixels, and the rectangle inside
    // its margins there.
    QRect viewRect() const;
    QRectF contentRect() const;
    // What the field shows when its content is text: its value written as
    // the filled document writes it (numbers rounded and formatted by the
    // field's settings, dates by their format).
    QString labelText() const;
    // Whether the field's corner is marked, as last painted: its label
    // passes the field's content (the part outside is cut), or its QR
    // code's value makes no code.
    bool labelOverflows() const { return m_labelOverflows; }

    // Groups (filled by the group field).
    FieldItem *parentGroup() const { return m_parentGroup; }
    void setParentGroup(FieldItem *group) { m_parentGroup = group; }
    QList<FieldItem *> members() const { return m_members; }
    QList<FieldItem *> selectedMembers() const { return m_selectedMembers; }
    void setMembers(const QList<FieldItem *> &members) { m_members = members; }
    void removeMember(FieldItem *field);
    // How a group places its members: the boundary set without an undo
    // entry or an announcement (the sheet shows it), and the boundary made
    // editable or fixed (nudges and alignment leave a fixed one alone).
    void setBoundaryQuietly(const QRectF &r);
    void setBoundaryEnabled(bool enabled);

    // The entry of `manager` labelled `name`, or null.
    QtProperty *findProperty(const QString &name, QtAbstractPropertyManager *manager) const;

signals:
    void propertyValueChanged(QString propertyName);

public slots:
    // A manager reported a changed value: an edit in the sheet, or the
    // echo of a change made elsewhere.
    virtual void propertyValueChanged(QtProperty *property, bool val);
    virtual void propertyValueChanged(QtProperty *property, int val);
    virtual void propertyValueChanged(QtProperty *property, const QString &val);
    virtual void propertyValueChanged(QtProperty *property, const QRect &val);
    virtual void propertyValueChanged(QtProperty *property, const QRectF &val);
    virtual void propertyValueChanged(QtProperty *property, const QFont &val);
    virtual void propertyValueChanged(QtProperty *property, const QColor &val);
    virtual void propertyValueChanged(QtProperty *property, double val);
    virtual void propertyValueChanged(QtProperty *property, const QDateTime &val);

protected:
    virtual void initProperties();
    virtual void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent);
    // Shows a value that setProperty stored in its sheet entry.
    virtual void propertyChanged(const QString &name, const QVariant &value);
    // Builds the sheet: each leaf constructor calls it once, after its
    // initProperties().
    void buildPropertyTree();
    // Draws the label the default way (text option, pen, font, spacing).
    virtual void paintLabel(QPainter *painter, const QString &label, const QRectF &content);
    // The picture an image or QR code field shows for its value; the base
    // has none.
    virtual QImage fieldPicture() { return QImage(); }
    // Whether the value the field's picture is made from makes none (a QR
    // code's text too long for a code): the picture then stands in.
    virtual bool pictureRefused() { return false; }
    // The field's content: its picture, or its label by the layout rules
    // or the default way.
    void paintContent(QPainter *painter);
    // The mark of a label that does not fit its field.
    void paintOverflowMark(QPainter *painter) const;
    // The position read-outs and lines of a selected field while the rulers
    // are shown; `r` is the field's view rectangle.
    void paintGuides(QPainter *painter, const QRect &r) const;
    // The eight resize handles, the one under the mouse in `hovered`.
    void paintHandles(QPainter *painter, const QColor &colour, const QColor &hovered) const;

    FieldHost *host() const;
    MXDocument *document() const;
    double scale() const;
    void repaintCanvas() const;
    void setCanvasCursor(Qt::CursorShape shape) const;
    // Whether a viewport point lies within 4 page pixels of the boundary.
    bool hitsBoundary(const QPoint &viewPos) const;
    // The undo stack's one entry for `name`: pushed when recording and the
    // value differs.
    void recordChange(const QString &name, const QVariant &value);
    // Runs a sheet slot with the re-entrancy guard; false when one runs.
    bool beginEdit();
    void endEdit(const QString &name);
    // A sheet slot's work: the property set from the entry's value, the
    // canvas repainted for the names listed, the change announced.
    void sheetEdit(QtProperty *entry, const QVariant &value, std::initializer_list<const char *> repainting);
    // An ID that another field of the canvas holds is refused: the entry
    // shows the old ID again and the user is told.
    bool refusesId(QtProperty *entry, int id);

    QPointer<MXDocViewScene> m_canvas;
    QPointer<QtTreePropertyBrowser> m_browser;
    QtProperty *m_sheetTop = nullptr;
    QtBoolPropertyManager *m_boolManager = nullptr;
    QtIntPropertyManager *m_intManager = nullptr;
    QtIntPropertyManager *m_readOnlyIntManager = nullptr;
    QtDoublePropertyManager *m_doubleManager = nullptr;
    QtStringPropertyManager *m_stringManager = nullptr;
    QtStringPropertyManager *m_pictureManager = nullptr;
    QtStringPropertyManager *m_layoutManager = nullptr;
    QtStringPropertyManager *m_readOnlyStringManager = nullptr;
    QtRectPropertyManager *m_rectManager = nullptr;
    QtRectFPropertyManager *m_rectFManager = nullptr;
    QtEnumPropertyManager *m_enumManager = nullptr;
    QtFontPropertyManager *m_fontManager = nullptr;
    QtColorPropertyManager *m_colorManager = nullptr;
    QtGroupPropertyManager *m_groupManager = nullptr;
    QtDateTimePropertyManager *m_dateTimeManager = nullptr;
    bool m_selected = false;
    bool m_labelOverflows = false;
    bool m_pressed = false;
    int m_page = 1;
    int m_handle = Body;
    int m_id = 0;
    bool m_updating = false;
    double m_x = 0;
    double m_y = 0;
    double m_width = 100;
    double m_height = 30;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_lastX = 0;
    int m_lastY = 0;
    QMap<QString, QVariant> m_values;
    bool m_recording = false;
    QList<FieldItem *> m_members;
    QList<FieldItem *> m_selectedMembers;
    FieldItem *m_parentGroup = nullptr;
    QList<stLayoutRule> m_layoutRules;

private:
    friend class propertyChangedCommand;
    void makeSheet();
    void makeBrowser();
    // Where a drag step of (a, b) page pixels takes the boundary.
    QRectF draggedRect(double a, double b) const;
    int handleAt(const QPoint &viewPos) const;
    QList<QPoint> handleCentres() const;
};

#endif // FIELDITEM_H
