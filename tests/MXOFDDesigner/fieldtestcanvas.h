// A page view that holds fields as the design canvas will: it paints them
// over the pages, offers them mouse events in turn (the first field that
// takes one stops the offer), selects the field pressed, keeps an undo
// stack and answers the fields' host questions.  Used by the designer
// tests and by mxfieldsheet.
#ifndef FIELDTESTCANVAS_H
#define FIELDTESTCANVAS_H

#include "FieldHost.h"
#include "FieldItem.h"
#include "FieldRecord.h"

#include "MXDocViewScene.h"

#include <QDomDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

class FieldTestCanvas : public MXDocViewScene, public FieldHost
{
    Q_OBJECT
public:
    explicit FieldTestCanvas(QWidget *parent = nullptr)
        : MXDocViewScene(parent)
    {
        // Fields show their handles' cursors on hover.
        viewport()->setMouseTracking(true);
    }

    QUndoStack *undoStack() const override { return &m_stack; }
    bool containsField(FieldItem *field) const override { return m_fields.contains(field); }
    bool isRulerVisible() const override { return rulers; }

    QList<FieldItem *> fields() const { return m_fields; }
    FieldItem *selected() const { return m_selected; }

    // A new field placed as the placing tool places one: at a viewport
    // position of a page, with the next id and default names, selected,
    // recording.
    FieldItem *place(int type, int page, QPoint at)
    {
        FieldItem *field = FieldItem::createFieldItem(type, this);
        if (!field)
            return nullptr;
        field->placeAt(page, at.x(), at.y());
        field->setId(++m_nextId);
        field->setDefaultDataRef();
        field->setDefaultDataName();
        field->setDefaultTagName();
        adopt(field);
        select(field);
        field->setRecording(true);
        return field;
    }

    // A field read from a record text, as loading does (recording off while
    // reading); null for a text that is no record.
    FieldItem *load(const QString &record)
    {
        QDomDocument doc;
        if (!doc.setContent(record))
            return nullptr;
        QDomElement root = doc.documentElement();
        FieldItem *field = FieldItem::createFieldItem(FieldRecord::typeOf(root.tagName()), this);
        if (!field)
            return nullptr;
        field->fromXml(root);
        adopt(field);
        field->setRecording(true);
        return field;
    }

    static QString recordText(FieldItem *field)
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(FieldRecord::rootName(field->typeId()));
        doc.appendChild(root);
        field->toXml(doc, root);
        return doc.toString(1);
    }

    void select(FieldItem *field)
    {
        for (FieldItem *f : qAsConst(m_fields))
            f->setSelected(f == field);
        m_selected = field;
        viewport()->update();
        emit selectionChanged(field);
    }

    void removeField(FieldItem *field) { m_fields.removeAll(field); }

    bool rulers = false;

signals:
    void selectionChanged(FieldItem *field);

protected:
    // The fields painted and offered the mouse: all of them here; a canvas
    // with groups offers its top level only.
    virtual QList<FieldItem *> topFields() const { return m_fields; }

    void paintEvent(QPaintEvent *event) override
    {
        MXDocViewScene::paintEvent(event);
        QPainter painter(viewport());
        for (FieldItem *field : topFields())
            field->paint(&painter);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        for (FieldItem *field : qAsConst(m_fields)) {
            if (field->mousePressEvent(event)) {
                if (field != m_selected)
                    select(field);
                return;
            }
        }
        MXDocViewScene::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        bool taken = false;
        for (FieldItem *field : topFields()) {
            if (field->mouseMoveEvent(event)) {
                taken = true;
                break;
            }
        }
        viewport()->update();
        if (!taken)
            MXDocViewScene::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        for (FieldItem *field : topFields()) {
            if (field->mouseReleaseEvent(event))
                return;
        }
        MXDocViewScene::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        for (FieldItem *field : topFields()) {
            if (field->typeId() == 0 && field->mouseDoubleClickEvent(event))
                return;
        }
        MXDocViewScene::mouseDoubleClickEvent(event);
    }

private:
    void adopt(FieldItem *field)
    {
        m_fields.append(field);
        connect(field, QOverload<QString>::of(&FieldItem::propertyValueChanged), this, [this]() { viewport()->update(); });
    }

    mutable QUndoStack m_stack;
    QList<FieldItem *> m_fields;
    FieldItem *m_selected = nullptr;
    int m_nextId = 0;
};

#endif // FIELDTESTCANVAS_H
