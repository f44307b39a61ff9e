#ifndef MXNOTEBOXCTRL_H
#define MXNOTEBOXCTRL_H

#include "MXCtrl_global.h"

#include <QObject>
#include <QPoint>

class QPainter;
class MXTextEditCtrl;

// The callout of a note box being placed: the leader from the annotated
// spot (p0) over its bend (p1) to the middle of the box edge (p2), with the
// arrowhead strokes p0-p3 and p0-p4.  It sizes the editor for a note box
// and draws itself with the page view's painter.
class MXCTRL_EXPORT MXNoteBoxCtrl : public QObject
{
    Q_OBJECT
public:
    explicit MXNoteBoxCtrl(MXTextEditCtrl *editor);
    ~MXNoteBoxCtrl() override;

    void setNoteBoxLinePos(QPoint p0, QPoint p1, QPoint p2, QPoint p3, QPoint p4);
    // Draws the callout; called from the page view's own painting.
    void paintEvent(QPainter &painter);
    void clearData();
    void setScale(float scale);

    QPoint point(int index) const;

private:
    MXTextEditCtrl *m_editor;
    QPoint m_points[5];
    float m_scale = 1.0f;
};

#endif // MXNOTEBOXCTRL_H
