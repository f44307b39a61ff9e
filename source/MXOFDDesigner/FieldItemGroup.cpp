/*
 * Holds member fields in one rectangle and keeps their places in step with it. Reading a record
 * leaves only member IDs behind; linkMembers later turns them into members, so it has to run after
 * the candidate fields exist. From then on a new boundary set through setProperty either lays the
 * members out again or shifts them, and sheet edits pass through editLayout, which bundles the
 * change and its effects for undo. Mouse events are offered to the members before the group, whose
 * selection and theirs exclude each other after a press.
 */
#include "FieldItemGroup.h"

#include "FieldHost.h"
#include "FieldRecord.h"

#include "MXDocument.h"
#include "QtPropertyManagers.h"

#include <QDomElement>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

const char *const marginNames[] = {"LayoutLeftMargin", "LayoutTopMargin", "LayoutRightMargin", "LayoutBottomMargin"};

// The members' rectangles before and after a layout change: undoing the
// change puts the members back where they were, which the layout alone
// cannot (without a layout they stay wherever they are).
class MemberPlacesCommand : public QUndoCommand
{
public:
    // The three lists belong together by index: the rectangle at position i is for the member at
    // position i.
    MemberPlacesCommand(const QList<FieldItem *> &members, const QList<QRectF> &before, const QList<QRectF> &after)
        : m_before(before), m_after(after)
    {
        for (FieldItem *member : members)
            m_members.append(member);
    }
    void undo() override { apply(m_before); }
    void redo() override
    {
        // Pushing finds the places already made.
        if (m_done)
            apply(m_after);
        m_done = true;
    }

private:
    // Quiet placing bypasses setProperty, so an undo or redo moves the members and nothing else.
    void apply(const QList<QRectF> &rects)
    {
        for (int i = 0; i < m_members.size() && i < rects.size(); ++i) {
            if (m_members.at(i))
                m_members.at(i)->setBoundaryQuietly(rects.at(i));
        }
    }

    // A QPointer turns null when its field is destroyed. The slot remains, so the other members
    // keep their index and apply skips the empty one.
    QList<QPointer<FieldItem>> m_members;
    QList<QRectF> m_before;
    QList<QRectF> m_after;
    bool m_done = false;
};

const QColor frameColour(120, 120, 120);
const QColor selectedFill(160, 160, 160, 150);
const QColor groupHandleColour(250, 50, 250);
const QColor groupHotHandleColour(150, 101, 6);

// Rounds to single precision and back: 0.1 becomes about 0.1000000015. The sheet, the stored
// values and the record all use it, so they agree on the same number.
double single(const QVariant &value)
{
    return double(float(value.toDouble()));
}

} // namespace

// The virtual calls belong in this constructor: while the base constructor runs, they would still
// reach the base's versions.
FieldItemGroup::FieldItemGroup(MXDocViewScene *canvas)
    : FieldItem(canvas)
{
    initProperties();
    buildPropertyTree();
}

const QStringList &FieldItemGroup::directionTexts()
{
    static const QStringList texts{QStringLiteral("无"), QStringLiteral("水平布局"), QStringLiteral("垂直布局")};
    return texts;
}

// The integer type given for "Layout" is a placeholder, since createPropertyBrowser recognises the
// entry by name and builds a group of sub-entries for it.
QMap<QString, int> FieldItemGroup::basicPropertyTypes() const
{
    return {{QStringLiteral("ID"), QVariant::Int},
            {QStringLiteral("Boundary"), QVariant::RectF},
            {QStringLiteral("Layout"), QVariant::Int}};
}

void FieldItemGroup::initProperties()
{
    // Replaces the base's set: a group has no data, padding or print flags.
    m_values.insert(QStringLiteral("ID"), 1);
    m_values.insert(QStringLiteral("Boundary"), QRectF(m_x, m_y, m_width, m_height));
    m_values.insert(QStringLiteral("Layout"), 0);
    m_values.insert(QStringLiteral("LayoutDirection"), 0);
    for (const char *name : marginNames)
        m_values.insert(QString::fromLatin1(name), 5.0);
    m_values.insert(QStringLiteral("LayoutSpacing"), 10.0);
    m_values.insert(QStringLiteral("BoundaryEnabled"), true);
}

void FieldItemGroup::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    if (name != QLatin1String("Layout")) {
        FieldItem::createPropertyBrowser(name, type, parent);
        return;
    }
    // "Layout" is a mere heading in the sheet. Its six sub-entries carry the names of the stored
    // values, so an edit of one can be matched to its property.
    QtProperty *holder = m_groupManager->addProperty(name);
    QtProperty *direction = m_enumManager->addProperty(QStringLiteral("LayoutDirection"));
    m_enumManager->setEnumNames(direction, directionTexts());
    m_enumManager->setValue(direction, property(QStringLiteral("LayoutDirection")).toInt());
    holder->addSubProperty(direction);
    for (const char *label : {"LayoutLeftMargin", "LayoutTopMargin", "LayoutRightMargin", "LayoutBottomMargin",
                              "LayoutSpacing"}) {
        const QString entryName = QString::fromLatin1(label);
        QtProperty *entry = m_doubleManager->addProperty(entryName);
        m_doubleManager->setValue(entry, single(property(entryName)));
        holder->addSubProperty(entry);
    }
    parent->addSubProperty(holder);
}

// Gathers the layout properties into a record object, because the arithmetic of the layout lives
// there, in memberRects.
FieldGroupRecord FieldItemGroup::layoutValues() const
{
    FieldGroupRecord values;
    values.direction = property(QStringLiteral("LayoutDirection")).toInt();
    values.leftMargin = float(property(QStringLiteral("LayoutLeftMargin")).toDouble());
    values.topMargin = float(property(QStringLiteral("LayoutTopMargin")).toDouble());
    values.rightMargin = float(property(QStringLiteral("LayoutRightMargin")).toDouble());
    values.bottomMargin = float(property(QStringLiteral("LayoutBottomMargin")).toDouble());
    values.spacing = float(property(QStringLiteral("LayoutSpacing")).toDouble());
    return values;
}

bool FieldItemGroup::laysOut() const
{
    const int direction = property(QStringLiteral("LayoutDirection")).toInt();
    return direction == FieldGroupRecord::Horizontal || direction == FieldGroupRecord::Vertical;
}

void FieldItemGroup::layoutMembers()
{
    if (m_members.isEmpty())
        return;
    const QList<QRectF> rects = layoutValues().memberRects(QRectF(m_x, m_y, m_width, m_height), m_members.size());
    for (int i = 0; i < m_members.size(); ++i) {
        FieldItem *member = m_members.at(i);
        // An empty answer means that the direction places nothing: the members stay put and become
        // editable. Otherwise their boundaries are locked, and the list must hold one rectangle
        // for each member, as it is read by the member's index.
        member->setBoundaryEnabled(rects.isEmpty());
        if (!rects.isEmpty())
            member->setBoundaryQuietly(rects.at(i));
    }
}

// Shifts each member by the group's own step: when the group goes from (20, 20) to (35, 10), a
// member at (30, 40) goes to (45, 30).
void FieldItemGroup::moveMembers(double dx, double dy)
{
    for (FieldItem *member : qAsConst(m_members)) {
        const QRectF r = member->property(QStringLiteral("Boundary")).toRectF();
        member->setBoundaryQuietly(r.translated(dx, dy));
    }
}

void FieldItemGroup::setProperty(const QString &name, const QVariant &value)
{
    // Setting a value can come back here through the sheet; such a nested call is dropped. This
    // also means that no code called from below may set another property of this group and expect
    // it to take effect.
    if (m_settingProperty)
        return;
    m_settingProperty = true;
    if (name == QLatin1String("Boundary")) {
        // The old corner has to be read before the base call changes it, as the shift of free
        // members is the difference.
        const double oldX = m_x;
        const double oldY = m_y;
        FieldItem::setProperty(name, value);
        layoutMembers();
        // Laid-out members already got their places from the new rectangle; shifting them too
        // would move them twice.
        if (!laysOut())
            moveMembers(m_x - oldX, m_y - oldY);
    } else if (name.endsWith(QLatin1String("Margin")) || name == QLatin1String("LayoutSpacing")) {
        // Margins and spacing are single-precision numbers.
        FieldItem::setProperty(name, single(value));
    } else {
        FieldItem::setProperty(name, value);
    }
    m_settingProperty = false;
}

void FieldItemGroup::adoptMembers(const QList<FieldItem *> &members)
{
    setMembers(members);
    for (FieldItem *member : members)
        member->setParentGroup(this);
    // An empty list leaves the page as it was.
    if (!members.isEmpty())
        m_page = members.first()->page();
}

// Null entries and groups are left out. Several fields with the same ID stay in one list, so
// linkMembers can fall back on the next one when the first already has a group.
QHash<int, QList<FieldItem *>> FieldItemGroup::membersById(const QList<FieldItem *> &candidates)
{
    QHash<int, QList<FieldItem *>> byId;
    for (FieldItem *candidate : candidates) {
        if (candidate && candidate->typeId() != 8)
            byId[candidate->property(QStringLiteral("ID")).toInt()].append(candidate);
    }
    return byId;
}

QList<FieldItem *> FieldItemGroup::linkMembers(const QList<FieldItem *> &candidates)
{
    return linkMembers(membersById(candidates));
}

QList<FieldItem *> FieldItemGroup::linkMembers(const QHash<int, QList<FieldItem *>> &byId)
{
    // Each pending ID is listed once, and a field has one ID: a field is
    // taken at most once here.
    QList<FieldItem *> linked;
    for (int id : qAsConst(m_pendingIds)) {
        const auto found = byId.constFind(id);
        if (found == byId.constEnd())
            continue;
        // Takes the first free field with this ID and stops, so a duplicate ID does not bring in a
        // second field.
        for (FieldItem *candidate : found.value()) {
            if (candidate == this || candidate->parentGroup())
                continue;
            linked.append(candidate);
            break;
        }
    }
    // Cleared even for IDs that found no field, so a second call links nothing more until another
    // record is read.
    m_pendingIds.clear();
    if (linked.isEmpty())
        return linked;
    // New members go behind the present ones in the order of the listed IDs. That order matters:
    // it decides which layout rectangle each one gets and the order in which toXml writes them.
    adoptMembers(m_members + linked);
    // Laid-out members keep their stored places but are fixed, as the
    // layout left them.
    for (FieldItem *member : qAsConst(m_members))
        member->setBoundaryEnabled(!laysOut());
    // Uniting with a null rectangle gives the other one, so the empty start does not pull the
    // union towards the origin.
    QRectF united;
    for (FieldItem *member : qAsConst(m_members))
        united = united | member->property(QStringLiteral("Boundary")).toRectF();
    if (m_width < united.width() + 0.001 || m_height < united.height() + 0.001) {
        // A stored rectangle that does not hold its members takes their
        // union; the members keep their stored places.
        const bool recording = isRecording();
        // Correcting the rectangle while linking is no user action, so recording is off meanwhile
        // and then returns to its earlier state.
        setRecording(false);
        // Calling the base directly skips the shift that the group's own setProperty would give
        // free members, and the raised flag drops any call that comes back during it.
        m_settingProperty = true;
        FieldItem::setProperty(QStringLiteral("Boundary"), united);
        m_settingProperty = false;
        layoutMembers();
        setRecording(recording);
    }
    return linked;
}

QList<QRectF> FieldItemGroup::memberBoundaries() const
{
    QList<QRectF> rects;
    for (FieldItem *member : m_members)
        rects.append(member->property(QStringLiteral("Boundary")).toRectF());
    return rects;
}

// Records the members' places before and after the edit and pushes the difference into the same
// macro as whatever the edit itself pushes. Without recording or without a host there is no stack,
// yet the edit and the layout still run.
void FieldItemGroup::editLayout(const std::function<void()> &edit)
{
    FieldHost *h = host();
    QUndoStack *stack = m_recording && h ? h->undoStack() : nullptr;
    const QList<QRectF> before = memberBoundaries();
    if (stack)
        stack->beginMacro(QStringLiteral("Layout changed"));
    edit();
    layoutMembers();
    if (stack) {
        const QList<QRectF> after = memberBoundaries();
        // An edit that moves no member, such as a margin change while the members are free, needs
        // no command for their places.
        if (after != before)
            stack->push(new MemberPlacesCommand(m_members, before, after));
        stack->endMacro();
    }
    repaintCanvas();
}

void FieldItemGroup::propertyValueChanged(QtProperty *entry, int val)
{
    // A change that the code itself makes to the sheet must not come back as a user edit.
    if (m_updating)
        return;
    // A new ID does not affect the layout, so it skips the macro and the layout run.
    if (entry->propertyName() == QLatin1String("ID")) {
        FieldItem::propertyValueChanged(entry, val);
        return;
    }
    editLayout([&]() { FieldItem::propertyValueChanged(entry, val); });
}

void FieldItemGroup::propertyValueChanged(QtProperty *entry, double val)
{
    if (m_updating)
        return;
    editLayout([&]() { FieldItem::propertyValueChanged(entry, val); });
}

void FieldItemGroup::toXml(QDomDocument &, QDomElement &element)
{
    element.setAttribute(QStringLiteral("ID"), QString::number(m_id));
    const QRectF mm = rectPxToMM(QRectF(m_x, m_y, m_width, m_height));
    element.setAttribute(QStringLiteral("Boundary"), FieldRecord::fourNumbers(mm.x(), mm.y(), mm.width(), mm.height()));
    element.setAttribute(QStringLiteral("LayoutDirection"),
                         QString::number(property(QStringLiteral("LayoutDirection")).toInt()));
    for (const char *name : {"LayoutTopMargin", "LayoutLeftMargin", "LayoutRightMargin", "LayoutBottomMargin",
                             "LayoutSpacing"}) {
        const QString key = QString::fromLatin1(name);
        // Written with four fixed decimals, so a margin of 5 becomes "5.0000".
        element.setAttribute(key, QString::number(single(property(key)), 'f', 4));
    }
    // Members 3, 7 and 9 are written as "3;7;9". An empty group gets no "ChildNode" at all.
    QStringList ids;
    for (FieldItem *member : qAsConst(m_members))
        ids.append(QString::number(member->property(QStringLiteral("ID")).toInt()));
    if (!ids.isEmpty())
        element.setAttribute(QStringLiteral("ChildNode"), ids.join(QLatin1Char(';')));
    // Like every field off the first page, the group says where it lies.
    if (m_page > 1)
        element.setAttribute(QStringLiteral("Page"), QString::number(m_page));
}

void FieldItemGroup::fromXml(QDomElement &element)
{
    MXDocument *doc = document();
    // The page count goes along to the record reader; without a document it is taken as 1.
    const FieldGroupRecord record = FieldGroupRecord::read(element, doc ? doc->getPageCount() : 1);
    m_page = record.page;
    setProperty(QStringLiteral("ID"), record.id);
    // The record is in millimetres, the field in page pixels. On a newly made group this moves
    // nothing, as its members are linked later.
    setProperty(QStringLiteral("Boundary"), rectMMToPx(record.boundary));
    if (!record.hasChildNode)
        return;
    // The IDs are merely kept here, since the fields they name may not have been read yet.
    m_pendingIds = record.childIds;
    setProperty(QStringLiteral("LayoutDirection"), record.direction);
    setProperty(QStringLiteral("LayoutTopMargin"), double(record.topMargin));
    setProperty(QStringLiteral("LayoutLeftMargin"), double(record.leftMargin));
    setProperty(QStringLiteral("LayoutRightMargin"), double(record.rightMargin));
    setProperty(QStringLiteral("LayoutBottomMargin"), double(record.bottomMargin));
    setProperty(QStringLiteral("LayoutSpacing"), double(record.spacing));
}

// Selecting the group leaves its members alone, while deselecting it also drops what was picked
// inside it.
void FieldItemGroup::setSelected(bool selected)
{
    m_selected = selected;
    if (selected)
        return;
    for (FieldItem *member : qAsConst(m_selectedMembers))
        member->setSelected(false);
    m_selectedMembers.clear();
}

void FieldItemGroup::paint(QPainter *painter)
{
    if (!painter || !document())
        return;
    const QRect r = viewRect();
    painter->save();
    painter->setPen(QPen(frameColour, 0, Qt::DashDotDotLine));
    painter->setBrush(Qt::NoBrush);
    // The frame lies one pixel outside the rectangle, and the pen of width 0 stays one pixel wide
    // under any painter scaling.
    painter->drawRect(r.adjusted(-1, -1, 1, 1));
    if (m_selected) {
        paintGuides(painter, r);
        painter->fillRect(r, selectedFill);
        paintHandles(painter, groupHandleColour, groupHotHandleColour);
    }
    painter->restore();
    // Members are painted last, so the selection fill does not cover them, and after restore, so
    // the group's pen and brush do not reach them.
    for (FieldItem *member : qAsConst(m_members))
        member->paint(painter);
}

bool FieldItemGroup::mousePressEvent(QMouseEvent *event)
{
    // Ctrl adds to what is picked inside the group; a plain press picks
    // anew.
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    if (!ctrl)
        m_selectedMembers.clear();
    FieldItem *taker = nullptr;
    for (FieldItem *member : qAsConst(m_members)) {
        // Once a member has taken the press, the later ones are not offered it, so the first in
        // list order wins where members overlap. A plain press deselects the others.
        if (taker) {
            if (!ctrl)
                member->setSelected(false);
            continue;
        }
        const bool took = member->mousePressEvent(event);
        if (!ctrl)
            member->setSelected(took);
        if (took) {
            taker = member;
            member->setSelected(true);
            if (!m_selectedMembers.contains(member))
                m_selectedMembers.append(member);
        }
    }
    if (taker) {
        // With a member picked, the group itself is not selected, and so the base move handler
        // does not drag it along with that member.
        m_selected = false;
        return true;
    }
    const bool took = FieldItem::mousePressEvent(event);
    // A Ctrl press that misses everything leaves the selection as it was, while a plain miss
    // clears it below.
    if (!took && ctrl)
        return false;
    m_selected = took;
    for (FieldItem *member : qAsConst(m_members))
        member->setSelected(false);
    m_selectedMembers.clear();
    return took;
}

bool FieldItemGroup::mouseMoveEvent(QMouseEvent *event)
{
    // Laid-out members follow the group; free ones move on their own.
    if (!laysOut()) {
        for (FieldItem *member : qAsConst(m_members)) {
            if (member->mouseMoveEvent(event))
                return true;
        }
    }
    // Reached when no free member answered true, as during a member's drag, where the base handler
    // answers false. The group then stays still, because it is not selected.
    return FieldItem::mouseMoveEvent(event);
}

bool FieldItemGroup::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler answers true just for a field that holds a press, so the release ends at
    // the member that was pressed, or else at the group.
    for (FieldItem *member : qAsConst(m_members)) {
        if (member->mouseReleaseEvent(event))
            return true;
    }
    return FieldItem::mouseReleaseEvent(event);
}
