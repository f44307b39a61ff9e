#ifndef MXDOCVIEWTEXT_H
#define MXDOCVIEWTEXT_H

#include "MXModuleManager_global.h"

#include "MXDocAnnotManager_Ofd.h"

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
    // The highlight's line rectangles, merged once per chain.
    const QVector<textPosInfo> &highlightLines();
    // The annotation manager's line merge (same rectangles, same order),
    // with one look-up per glyph instead of a scan of the lines: a whole
    // document's selection has many.  Change both or neither.
    static void mergeTextPos(const MXTextInfo *chain, QVector<textPosInfo> &lines);
    // How often a chain was merged, for measurements.
    int mergeCount() const { return m_merges; }
    // The context menu at a viewport point: "复制" only with a highlight.
    void createTextMenu(const QPoint &pos);

public slots:
    void onCopyTextMenuEvent();
    void onSelectCurPageMenuEvent();
    void onSelectAllPageMenuEvent();
    void onCancelSelectMenuEvent();

protected:
    MXDocViewScene *m_view;
    void updateHighlight();
    // Replaces the chain without repainting.
    void replaceChain(MXTextInfo *run, HighlightType type);

    MXTextInfo *m_highlight = nullptr;
    HighlightType m_highlightType = HighlightNone;
    bool m_selecting = false;
    int m_startPage = 0;
    int m_endPage = 0;
    QPoint m_startPoint;
    QPoint m_endPoint;
    QPoint m_menuPos;
    QVector<textPosInfo> m_lines;
    bool m_linesValid = false;
    int m_merges = 0;
};

#endif // MXDOCVIEWTEXT_H
