#ifndef MXDOCVIEWMODANNOT_H
#define MXDOCVIEWMODANNOT_H

#include "MXModuleManager_global.h"
#include "MXDocDefine.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QVector>

class QMouseEvent;
class QPainter;
class MXDocViewScene;
class MXDocAnnotManager;

// One framed annotation: its engine handle (null: none), its box in
// physical page pixels, its page and kind (ANNOT_OTHER when none).
struct stAnnotModify
{
    void *annot = nullptr;
    QRectF rect;
    int page = 0;
    enAnnotType type = ANNOT_OTHER;
};

// The page view's tool for picking an annotation, framing it and moving it
// by dragging; it also outlines every mask of one kind while the user works
// with masks.  Annotations are moved, never resized, and never leave their
// page.  Changes reach the document through the annotation manager.
class MXMODULEMANAGER_EXPORT MXDocViewModAnnot : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewModAnnot(MXDocViewScene *view);
    ~MXDocViewModAnnot() override;

    // Selects the annotation at a position of the manager's loaded list.
    void selectedAnnot(int index);
    void unSelectedAnnot();
    // Outlines (or stops outlining) every annotation of a mask kind.
    void setMaskAnnotVisible(enAnnotType type, bool show);

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the frames over the pages, in viewport coordinates.
    void paint(QPainter &painter);

    const stAnnotModify &selection() const { return m_selection; }
    const QList<stAnnotModify> &outlinedMasks() const { return m_masks; }
    bool isDragging() const { return m_dragging; }

private:
    MXDocAnnotManager *manager() const;
    QPoint scroll() const;
    void resetSelection();
    // The frame of a record in viewport coordinates, following a drag.
    QRectF frameOf(const stAnnotModify &record, bool followDrag) const;

    MXDocViewScene *m_view;
    bool m_dragging = false;
    QVector<QPoint> m_dragPoints;
    stAnnotModify m_selection;
    QList<stAnnotModify> m_masks;
};

#endif // MXDOCVIEWMODANNOT_H
