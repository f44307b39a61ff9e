// A test canvas that keeps fields the way the design canvas does, for the
// tests of groups and of the delete command: every field in document order
// with its record (a list of texts standing in for the form manager: the
// index of a field is the index of its record), the top-level fields (a
// group paints and hit-tests its members), a selection and an undo stack.
// Reading follows the canvas: every record first, then the groups link
// their members.
#ifndef EDITTESTCANVAS_H
#define EDITTESTCANVAS_H

#include "fieldtestcanvas.h"

#include "FieldEditing.h"
#include "FieldItemGroup.h"

#include <algorithm>

class EditTestCanvas : public FieldTestCanvas
{
    Q_OBJECT
public:
    explicit EditTestCanvas(QWidget *parent = nullptr)
        : FieldTestCanvas(parent)
    {
    }

    bool containsField(FieldItem *field) const override { return all.contains(field); }
    bool isIdTaken(const FieldItem *field, int id) const override { return FieldEditing::isIdTaken(all, field, id); }

    void addFields(const QList<FieldItem *> &fields) override
    {
        for (FieldItem *f : fields) {
            if (!f)
                continue;
            records.append(FieldTestCanvas::recordText(f));
            all.append(f);
            FieldItem *group = f->parentGroup();
            if (!(group && all.contains(group) && group->members().contains(f)))
                top.append(f);
            if (f->typeId() == 8) {
                for (FieldItem *m : f->members()) {
                    m->setParentGroup(f);
                    top.removeOne(m);
                }
            }
        }
    }

    void removeFields(const QList<FieldItem *> &fields) override
    {
        for (FieldItem *f : fields) {
            const int index = all.indexOf(f);
            if (!f || index < 0)
                continue;
            records.removeAt(index);
            selection.removeOne(f);
            if (f->typeId() == 8) {
                for (FieldItem *m : f->members()) {
                    m->setParentGroup(nullptr);
                    top.append(m);
                }
            }
            all.removeAt(index);
            if (FieldItem *group = f->parentGroup()) {
                f->setParentGroup(nullptr);
                group->removeMember(f);
            } else {
                top.removeOne(f);
            }
        }
    }

    // A new field of `type` at `rect` (page pixels) of `page`, joined to
    // the template; recording.
    FieldItem *add(int type, const QRectF &rect, int page = 1)
    {
        FieldItem *f = FieldItem::createFieldItem(type, this);
        f->placeAt(page, 0, 0);
        f->setProperty(QStringLiteral("Boundary"), rect);
        f->setId(nextId++);
        f->setDefaultDataRef();
        addFields({f});
        f->setRecording(true);
        return f;
    }

    FieldItemGroup *group(const QList<FieldItem *> &members)
    {
        FieldItemGroup *g = FieldEditing::groupOf(members, this, nextId++);
        addFields({g});
        return g;
    }

    // Every record written anew, as saving does.
    QStringList saved() const
    {
        QStringList texts;
        for (FieldItem *f : all)
            texts.append(FieldTestCanvas::recordText(f));
        return texts;
    }

    // Reads `texts` as loading does.
    void load(const QStringList &texts)
    {
        for (const QString &text : texts) {
            QDomDocument doc;
            if (!doc.setContent(text))
                continue;
            QDomElement root = doc.documentElement();
            FieldItem *f = FieldItem::createFieldItem(FieldRecord::typeOf(root.tagName()), this);
            if (!f)
                continue;
            f->fromXml(root);
            records.append(text);
            all.append(f);
            top.append(f);
            nextId = qMax(nextId, f->property(QStringLiteral("ID")).toInt() + 1);
        }
        for (FieldItem *f : qAsConst(all)) {
            if (auto *g = qobject_cast<FieldItemGroup *>(f)) {
                for (FieldItem *m : g->linkMembers(top))
                    top.removeOne(m);
            }
        }
        for (FieldItem *f : qAsConst(all))
            f->setRecording(true);
        undoStack()->clear();
    }

    FieldItem *byId(int id) const
    {
        for (FieldItem *f : all) {
            if (f->property(QStringLiteral("ID")).toInt() == id)
                return f;
        }
        return nullptr;
    }

    // The top level by ID, sorted, each group with its members in order:
    // "1 2 4[3 5]".
    QString structure() const
    {
        QList<FieldItem *> sorted = top;
        std::sort(sorted.begin(), sorted.end(), [](FieldItem *a, FieldItem *b) {
            return a->property(QStringLiteral("ID")).toInt() < b->property(QStringLiteral("ID")).toInt();
        });
        QStringList parts;
        for (FieldItem *f : sorted) {
            QString part = QString::number(f->property(QStringLiteral("ID")).toInt());
            if (f->typeId() == 8) {
                QStringList ids;
                for (FieldItem *m : f->members())
                    ids.append(QString::number(m->property(QStringLiteral("ID")).toInt()));
                part += QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']');
            }
            parts.append(part);
        }
        return parts.join(QLatin1Char(' '));
    }

    QList<FieldItem *> all;
    QList<FieldItem *> top;
    QList<FieldItem *> selection;
    QStringList records;
    int nextId = 1;

protected:
    QList<FieldItem *> topFields() const override { return top; }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->modifiers() != Qt::ControlModifier)
            selection.clear();
        for (FieldItem *f : qAsConst(top)) {
            const bool took = f->mousePressEvent(event);
            if (f->typeId() != 8 && event->modifiers() != Qt::ControlModifier)
                f->setSelected(took);
            if (!took)
                continue;
            FieldItem *current = f;
            if (f->typeId() == 8 && !f->isSelected())
                current = f->selectedMembers().isEmpty() ? nullptr : f->selectedMembers().last();
            if (current && !selection.contains(current))
                selection.append(current);
            viewport()->update();
            return;
        }
        viewport()->update();
        MXDocViewScene::mousePressEvent(event);
    }
};

#endif // EDITTESTCANVAS_H
