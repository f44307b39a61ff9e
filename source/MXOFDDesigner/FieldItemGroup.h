// The group field (type 8, record "Group"): a field that holds other
// fields, its members.  It draws a dashed frame around them, can lay them
// out side by side or one below the other inside its rectangle, and takes
// them along when it moves.  Grouping never nests: a member is never a
// group, and a field belongs to one group at most.
//
// A record lists its members by ID.  Records are read one by one, and
// undone deletes and redone adds append records at the end, so a member's
// record may follow its group's: reading keeps the listed IDs, and the
// canvas links them (linkMembers) once every record is read.
#ifndef FIELDITEMGROUP_H
#define FIELDITEMGROUP_H

#include "FieldGroupRecord.h"
#include "FieldItem.h"

#include <QHash>

#include <functional>

class FieldItemGroup : public FieldItem
{
    Q_OBJECT
public:
    explicit FieldItemGroup(MXDocViewScene *canvas);

    int typeId() const override { return 8; }
    QMap<QString, int> basicPropertyTypes() const override;
    QMap<QString, int> advancedPropertyTypes() const override { return {}; }
    QMap<QString, int> extendedPropertyTypes() const override { return {}; }

    void setProperty(const QString &name, const QVariant &value) override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;
    void setSelected(bool selected) override;
    void paint(QPainter *painter) override;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;

    // Places the members as "LayoutDirection" says: side by side, one below
    // the other, or (any other direction) where they are, editable again.
    void layoutMembers();
    // Makes `members` the group's members, each linked back to the group;
    // the group lies on their page.
    void adoptMembers(const QList<FieldItem *> &members);
    // The IDs the record listed and linkMembers has not resolved yet.
    QList<int> pendingMemberIds() const { return m_pendingIds; }
    // Links the listed IDs, each to the first of `candidates` that holds it
    // and is neither a group nor in a group, and widens a rectangle smaller
    // than its members' union to that union (members stay where they are
    // unless the layout places them).  Answers the fields linked; they
    // leave the canvas's top level.
    QList<FieldItem *> linkMembers(const QList<FieldItem *> &candidates);
    // The same with the candidates already sorted by membersById: a
    // template's groups link in time linear in its fields.
    QList<FieldItem *> linkMembers(const QHash<int, QList<FieldItem *>> &byId);
    // The fields that may join a group (no groups), by ID, each list in
    // the order of `candidates`.
    static QHash<int, QList<FieldItem *>> membersById(const QList<FieldItem *> &candidates);

    // Whether the direction places the members (any other direction
    // leaves them free, moving with the group).
    bool laysOut() const;

    // The texts of the layout choice, by direction.
    static const QStringList &directionTexts();

    using FieldItem::propertyValueChanged;

public slots:
    void propertyValueChanged(QtProperty *property, int val) override;
    void propertyValueChanged(QtProperty *property, double val) override;

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;

private:
    FieldGroupRecord layoutValues() const;
    // Runs a sheet change of a layout entry and the layout it causes as one
    // undo step: the members' places are restored with it.
    void editLayout(const std::function<void()> &edit);
    QList<QRectF> memberBoundaries() const;
    void moveMembers(double dx, double dy);

    // Set while setProperty runs: the echo of a change is not applied twice.
    bool m_settingProperty = false;
    QList<int> m_pendingIds;
};

#endif // FIELDITEMGROUP_H
