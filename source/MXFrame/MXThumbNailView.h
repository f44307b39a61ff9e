#ifndef MXTHUMBNAILVIEW_H
#define MXTHUMBNAILVIEW_H

#include "MXDocViewRenderQueue.h"
#include "MXPanelView.h"

#include <QPointF>
#include <QSize>
#include <QTimer>
#include <QVector>

class MXListWidget;
class QLabel;
class QMenu;
class QModelIndex;

// One row per page: a small picture of the page above its number.  The row
// of the current page carries a frame round the part the page view shows;
// dragging the frame scrolls the page view, clicking a row goes to its
// page, and a row's menu moves or deletes pages.
//
// Pictures are made off the GUI thread, in the page view's render queue as
// low-priority jobs, only for rows in view, once while they stay in view
// (the list drops the icons of rows that leave it).  A result is stored
// only while its row is visible and its generation current: a rotation, a
// page edit or updateView() starts a new generation.
//
// Every page is drawn at page 1's scale (page 1 fits 119 x 169), except a
// page too large for that: it gets the scale that makes it fit.  Page 1's
// scale is taken at each rebuild and when the pages are turned.
class MXFRAME_EXPORT MXThumbNailView : public MXPanelView
{
    Q_OBJECT
public:
    static constexpr int ThumbWidth = 119;
    static constexpr int ThumbHeight = 169;

    explicit MXThumbNailView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    // Makes the page's row current and moves the frame; changes within
    // 20 ms are gathered, the first shown at once and the last at the end.
    void onPageJump(long page, QPointF pos = QPointF());
    // Draws the rows in view again (the pages' pictures changed).
    void updateView();

    // The scale of page 1 from its size at zoom 1: 0.15 for a page without
    // size.
    static float firstPageScale(double width, double height);
    // The scale of a page of that size: page 1's, or less so that it fits.
    static float pageScale(float firstScale, double width, double height);
    // The scale page `page` is drawn at; 0 for no such page.
    float scaleOf(int page) const;

    // What the menu of row `row` offers (the caller owns it).
    QMenu *buildMenu(int row);
    // The menu's page edits; each asks for the edit permission first.
    bool deletePageAt(int row);
    // A blank page or pages of a file, placed through the insertion dialog
    // that opens at the row's page.
    bool insertAt(int row, bool fromFile);
    bool armMove(int row);
    // After the pages were edited (moved, deleted, inserted): lays the
    // page view out again, rebuilds the rows, marks the document modified
    // and asks the window to refresh its page controls.
    void afterPageEdit();
    MXListWidget *list() const;
    int framedPage() const;

    struct Stats
    {
        int queued = 0;  // jobs handed to the queue
        int stored = 0;  // icons set
        int dropped = 0; // results of a row out of view or an old generation
        int peakIcons = 0;
    };
    Stats stats() const;
    void resetStats();

private slots:
    void onPageClicked(const QModelIndex &index);
    void itemIconUpdate();
    void updateDisplayArea();
    void updateLayout();
    void onDelayJumplTimeOut();
    void moveDisplayArea(QPoint deltaPos);
    void onCustomContextMenuRequested(QPoint pos);
    void onThumbnailRendered(const MXDocViewRenderJob &job, const QImage &image);
    void onPageLoaded(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initCtrl();
    void updateDocPtr();
    void buildRows();
    void computeScales();
    // The page's size at zoom 1 as the page view has it; false for none.
    bool sizeAtOne(int page, double *width, double *height) const;
    QRectF physicalPageRect(int page) const;
    void cancelMove();

    bool editRefused();
    int iconsHeld() const;
    // Finds the rows in view again at the next turn of the event loop (once
    // for any number of calls), asking pictures for those without.
    void recheckShownRows();

    MXListWidget *m_list = nullptr;
    QLabel *m_title = nullptr;
    QSize m_largest = QSize(ThumbWidth, ThumbHeight);
    int m_framedPage = 0;
    int m_pendingPage = 0;
    float m_scale = 0.15f;
    QTimer m_jumpTimer;
    quint64 m_generation = 1;
    bool m_recheckPending = false;
    Stats m_stats;
};

#endif // MXTHUMBNAILVIEW_H
