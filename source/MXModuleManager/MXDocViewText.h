#ifndef MXDOCVIEWTEXT_H
#define MXDOCVIEWTEXT_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;
struct MXTextInfo;

// What a highlighted run shows; every kind is painted alike.
enum HighlightType {
    HighlightNone = 0,
    HighlightSelection = 1, // dragged with the text tool
    HighlightSearch = 2,    // a search hit
    HighlightOther = 3      // a run the document window shows
};

// The page view's tool for selecting text; it also keeps and paints the one
// highlighted run of the view (a selection or a search hit).
class MXMODULEMANAGER_EXPORT MXDocViewText : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewText(MXDocViewScene *view);
    ~MXDocViewText() override;

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    virtual void paint(QPainter &painter);
    // Drops the current selection.
    virtual void clear();
    virtual void wheelEvent(QWheelEvent *event);

    // The highlighted run, still the tool's; null for none.
    virtual MXTextInfo *getHighlightText() const;
    HighlightType highlightType() const { return m_highlightType; }
    // Frees the previous run and takes `run` (null with HighlightNone
    // removes the highlight); repaints the view.
    virtual void setHighlightText(MXTextInfo *run, HighlightType type);

protected:
    MXDocViewScene *m_view;
    MXTextInfo *m_highlight = nullptr;
    HighlightType m_highlightType = HighlightNone;
};

#endif // MXDOCVIEWTEXT_H
