/*
 * Keeps a field's values and gives property changes one path: setProperty has recordChange compare
 * and record first, then stores, then passes the value on for display. ID and boundary live in
 * members of their own and the rest in m_values, a split that property() hides from callers.
 * Format copying runs over the same path, so it is recorded like an edit. The canvas is held by a
 * QPointer, and the helpers reaching for it, its document or its undo stack check for null, so a
 * field can outlast its canvas's services.
 */
#include "FieldItem.h"

#include "FieldHost.h"
#include "FieldItemCheckBox.h"
#include "FieldItemDate.h"
#include "FieldItemImg.h"
#include "FieldItemGroup.h"
#include "FieldItemNum.h"
#include "FieldItemOFD.h"
#include "FieldItemQRCode.h"
#include "FieldItemSeal.h"
#include "FieldItemText.h"
#include "propertyChangedCommand.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "QtEditorFactories.h"
#include "QtTreePropertyBrowser.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QUndoStack>

FieldItem::FieldItem(MXDocViewScene *canvas)
    : QObject(canvas), m_canvas(canvas)
{
    // Only the non-virtual part of the setup happens here. Virtual calls in this constructor would
    // not reach a derived class, so the leaf constructors call initProperties() and
    // buildPropertyTree() themselves.
    makeSheet();
}

FieldItem::~FieldItem()
{
    // The managers (the field's children) go first, while the field is
    // whole and no longer listening: the sheet, the canvas's child, may
    // outlive the field and lets go of their entries as they go.
    const QList<QtAbstractPropertyManager *> managers =
        findChildren<QtAbstractPropertyManager *>(QString(), Qt::FindDirectChildrenOnly);
    for (QtAbstractPropertyManager *manager : managers) {
        disconnect(manager, nullptr, this, nullptr);
        delete manager;
    }
}

FieldItem *FieldItem::createFieldItem(int typeId, MXDocViewScene *canvas)
{
    // These numbers double as indexes into the table in fieldTypeName() and are tested directly
    // elsewhere (7 in handOverCheckMarkFont), so they cannot be reordered on their own.
    switch (typeId) {
    case 0: return new FieldItemText(canvas);
    case 1: return new FieldItemNum(canvas);
    case 2: return new FieldItemDate(canvas);
    case 3: return new FieldItemImg(canvas);
    case 4: return new FieldItemSeal(canvas);
    case 5: return new FieldItemOFD(canvas);
    case 6: return new FieldItemQRCode(canvas);
    case 7: return new FieldItemCheckBox(canvas);
    case 8: return new FieldItemGroup(canvas);
    default: return nullptr;
    }
}

QString FieldItem::fieldTypeName(int typeId)
{
    static const char *const names[] = {"text", "number", "date", "image", "seal", "ofd", "qr", "checkBox"};
    // The group, type 8, has no name in the table and gives an empty string, as an unknown type
    // does.
    return typeId >= 0 && typeId < 8 ? QString::fromLatin1(names[typeId]) : QString();
}

QMap<QString, int> FieldItem::basicPropertyTypes() const
{
    return {{QStringLiteral("AnnotVisible"), QVariant::Bool}, {QStringLiteral("Boundary"), QVariant::RectF},
            {QStringLiteral("DataRef"), QVariant::String},    {QStringLiteral("FixedNode"), QVariant::Bool},
            {QStringLiteral("ID"), QVariant::Int},            {QStringLiteral("NoFill"), QVariant::Bool},
            {QStringLiteral("Padding"), QVariant::RectF},     {QStringLiteral("Printable"), QVariant::Bool},
            {QStringLiteral("SaveAsAnnot"), QVariant::Bool},  {QStringLiteral("Visible"), QVariant::Bool},
            {QStringLiteral("ZIndex"), QVariant::Int}};
}

QMap<QString, int> FieldItem::advancedPropertyTypes() const
{
    return {};
}

QMap<QString, int> FieldItem::extendedPropertyTypes() const
{
    return {};
}

// The entries for "ID" and "Boundary" are not what property() returns: it reads the members, so a
// new field reports ID 0 until one is set, not the 1 stored here. The keys still matter, because
// copyFormat() walks them and would not copy the size without "Boundary".
void FieldItem::initProperties()
{
    m_values.insert(QStringLiteral("ID"), 1);
    m_values.insert(QStringLiteral("DataRef"), QString());
    m_values.insert(QStringLiteral("Boundary"), QRectF(m_x, m_y, m_width, m_height));
    m_values.insert(QStringLiteral("Padding"), QRectF(0, 0, 0, 0));
    m_values.insert(QStringLiteral("Visible"), true);
    m_values.insert(QStringLiteral("Printable"), true);
    m_values.insert(QStringLiteral("ZIndex"), 0);
    m_values.insert(QStringLiteral("NoFill"), false);
    m_values.insert(QStringLiteral("SaveAsAnnot"), false);
    m_values.insert(QStringLiteral("AnnotVisible"), true);
    m_values.insert(QStringLiteral("FixedNode"), false);
    m_values.insert(QStringLiteral("BoundaryEnabled"), true);
}

QVariant FieldItem::property(const QString &name) const
{
    if (name == QLatin1String("ID"))
        return m_id;
    if (name == QLatin1String("Boundary"))
        return QRectF(m_x, m_y, m_width, m_height);
    // An unknown name gives an invalid QVariant, which copyFormat() relies on to skip properties
    // the other field lacks.
    return m_values.value(name);
}

// Must run before the new value is stored: the comparison below needs the old one, and afterwards
// every change would look equal.
void FieldItem::recordChange(const QString &name, const QVariant &value)
{
    if (!m_recording)
        return;
    // An equal value is no change: it gets no undo entry of its own.
    if (property(name) == value)
        return;
    FieldHost *h = host();
    QUndoStack *stack = h ? h->undoStack() : nullptr;
    // push() calls the command's redo() at once, so that runs before setProperty() has stored
    // anything itself.
    if (stack)
        stack->push(new propertyChangedCommand(m_canvas, this, name, value));
    // A canvas without an undo stack still gets its document marked as changed.
    if (MXDocument *doc = document())
        doc->changeDocStatus(true);
}

void FieldItem::setProperty(const QString &name, const QVariant &value)
{
    recordChange(name, value);
    QVariant shown = value;
    if (name == QLatin1String("ID")) {
        m_id = value.toInt();
    } else if (name == QLatin1String("Boundary")) {
        const QRectF r = value.toRectF();
        m_x = r.x();
        m_y = r.y();
        m_width = r.width();
        m_height = r.height();
        // The members keep page pixels while the sheet entry takes millimetres, so only the shown
        // value is converted.
        shown = rectPxToMM(r);
    } else {
        m_values.insert(name, value);
    }
    propertyChanged(name, shown);
}

void FieldItem::setDefaultDataRef()
{
    setProperty(QStringLiteral("DataRef"), QStringLiteral("DataRef_%1").arg(m_id));
}

// Bypasses recordChange(): there is no undo entry, and the document is marked changed even while
// recording is off or the rules are the same.
void FieldItem::setLayoutRules(const QList<stLayoutRule> &rules)
{
    m_layoutRules = rules;
    if (MXDocument *doc = document())
        doc->changeDocStatus(true);
}

void FieldItem::removeMember(FieldItem *field)
{
    // Both lists are purged so that no selected member remains that the group no longer holds. The
    // field's own parent pointer is not touched.
    m_members.removeAll(field);
    m_selectedMembers.removeAll(field);
}

FieldHost *FieldItem::host() const
{
    // A cross-cast, since the canvas class and FieldHost are unrelated bases of the design canvas.
    // Null when the canvas is gone or is no host.
    return dynamic_cast<FieldHost *>(m_canvas.data());
}

MXDocument *FieldItem::document() const
{
    return m_canvas ? m_canvas->getDoc() : nullptr;
}

double FieldItem::scale() const
{
    MXDocument *doc = document();
    return doc ? doc->getScale() : 1.0;
}

void FieldItem::repaintCanvas() const
{
    if (m_canvas)
        m_canvas->viewport()->update();
}

void FieldItem::setCanvasCursor(Qt::CursorShape shape) const
{
    if (m_canvas)
        m_canvas->viewport()->setCursor(shape);
}

FieldUnits FieldItem::units() const
{
    return FieldUnits::of(document());
}

QRectF FieldItem::rectPxToMM(const QRectF &r) const
{
    return units().rectPxToMM(r);
}

QRectF FieldItem::rectMMToPx(const QRectF &r) const
{
    return units().rectMMToPx(r);
}

// The walk covers this field's names, so a source of another type passes on only what both know.
// Position, value, ID and data reference stay: a field at (10, 20) copying one of 80 by 50 at
// (300, 400) becomes (10, 20, 80, 50). While recording, each property that differs gets its own
// undo command.
void FieldItem::copyFormat(FieldItem *source)
{
    if (!source)
        return;
    // keys() returns a separate list, so setProperty() may insert into m_values during the loop.
    const QStringList names = m_values.keys();
    for (const QString &name : names) {
        if (name == QLatin1String("Boundary")) {
            const QRectF from = source->property(name).toRectF();
            setProperty(name, QRectF(m_x, m_y, from.width(), from.height()));
        } else if (name != QLatin1String("Value") && name != QLatin1String("ID") && name != QLatin1String("DataRef")) {
            const QVariant theirs = source->property(name);
            if (theirs.isValid() && property(name).isValid())
                setProperty(name, theirs);
        }
    }
}

bool FieldItem::applyFormatAt(QMouseEvent *event, FieldItem *source)
{
    if (!document() || !hitsBoundary(event->pos()))
        return false;
    // A hit takes the event even when the source is null and nothing is copied.
    copyFormat(source);
    return true;
}
