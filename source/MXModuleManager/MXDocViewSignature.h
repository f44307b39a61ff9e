#ifndef MXDOCVIEWSIGNATURE_H
#define MXDOCVIEWSIGNATURE_H

#include "MXModuleManager_global.h"

#include <QByteArray>
#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>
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
    // A picture is decoded for it only when its header tells a size within
    // the pixel bound of every picture (MXDocument::maxPicturePixels(); a
    // JPEG, decoded at an eighth of each side, up to 64 times that, as the
    // engine takes it); any other gets a cross cursor and the outline.
    bool sealCursor(QCursor &cursor) const;
    // Why the seal's picture is refused, in words for the user: it
    // declares more pixels than that bound; empty when it does not.  A
    // click on a page then seals nothing and ends the tool.
    QString pictureRefusal() const;

signals:
    void SignFinished();

protected:
    // Whether the seal follows the pointer as an outline rather than as a
    // picture cursor: too large for a cursor, or a picture not decoded.
    bool showsOutline() const;
    // Whether the picture's header tells a size within the bound.
    bool pictureDecodable() const;

    MXDocViewScene *m_view;
    stCrossSignature *m_sign = nullptr;
    // The picture's size and kind as its header tells them, read when the
    // seal is set; an invalid size when the header tells none.
    QSize m_pictureSize;
    QByteArray m_pictureFormat;
    QPoint m_mousePos;
    bool m_mouseInside = false;
};

#endif // MXDOCVIEWSIGNATURE_H
