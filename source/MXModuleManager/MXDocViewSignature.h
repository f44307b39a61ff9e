#ifndef MXDOCVIEWSIGNATURE_H
#define MXDOCVIEWSIGNATURE_H

#include "MXModuleManager_global.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;
struct stSignature;
struct stCrossSignature;

// The page view's tool for placing a seal where the user clicks: the seal
// is centred on the click and handed to the document's signature manager.
// The tool keeps its own copy of the seal record, so the dialog that chose
// the seal may free its record at once.
class MXMODULEMANAGER_EXPORT MXDocViewSignature : public QObject
{
    Q_OBJECT
public:
    // Seals shown larger than this (pixels, either side) get a cross
    // cursor and their outline painted instead of a picture cursor.
    static constexpr int kMaxCursorSide = 256;

    explicit MXDocViewSignature(MXDocViewScene *view);
    ~MXDocViewSignature() override;

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the outline of a seal too large for a cursor, in viewport
    // coordinates.
    virtual void paint(QPainter &painter);

    // Keeps a deep copy of the record (null drops it); the cross-page form
    // keeps the cross-page fields too.
    void setSimpleSign(const stSignature *sign);
    void setSimpleSign(const stCrossSignature *sign);
    stSignature *getSimpleSign() const;
    // The seal's size in view pixels at the document's zoom: its size in
    // millimetres at 96 dots per inch, whatever the picture's own metrics.
    QSizeF sealViewSize() const;
    // The cursor of the seal tools; false when there is no seal picture.
    bool sealCursor(QCursor &cursor) const;

signals:
    void SignFinished();

protected:
    MXDocViewScene *m_view;
    stCrossSignature *m_sign = nullptr;
    QPoint m_mousePos;
    bool m_mouseInside = false;
};

#endif // MXDOCVIEWSIGNATURE_H
